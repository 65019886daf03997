/*
 * Carries a signal out of its handler into the event loop: the handler writes the signal number to
 * a socket pair, and a notifier on the other end calls drain, which emits stopRequested. The
 * handler finds the socket through one global, so instances cannot overlap. The socket must exist
 * before the handlers are installed, and they are put back before it closes.
 */
#include "service/host/StopSignal.h"

#include <QSocketNotifier>

#include <cerrno>
#include <sys/socket.h>
#include <unistd.h>

namespace hv::host {

namespace {
volatile sig_atomic_t g_writeFd = -1;

extern "C" void onStopSignal(int signalNumber)
{
    // The write may change errno while the interrupted code is about to read it.
    const int savedErrno = errno;
    const int fd = g_writeFd;
    if (fd >= 0) {
        const unsigned char byte = static_cast<unsigned char>(signalNumber);
        [[maybe_unused]] const ssize_t n = ::write(fd, &byte, 1);
    }
    errno = savedErrno;
}
} // namespace

StopSignal::StopSignal(QObject* parent) : QObject(parent)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, m_fds) != 0)
        return;
    g_writeFd = m_fds[1];
    m_notifier = new QSocketNotifier(m_fds[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &StopSignal::drain);

    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, &m_oldTerm);
    ::sigaction(SIGINT, &action, &m_oldInt);
}

StopSignal::~StopSignal()
{
    if (m_fds[0] < 0)
        return;
    ::sigaction(SIGTERM, &m_oldTerm, nullptr);
    ::sigaction(SIGINT, &m_oldInt, nullptr);
    g_writeFd = -1;
    delete m_notifier;
    ::close(m_fds[0]);
    ::close(m_fds[1]);
}

void StopSignal::drain()
{
    unsigned char bytes[16];
    ssize_t n;
    int last = 0;
    while ((n = ::read(m_fds[0], bytes, sizeof bytes)) > 0)
        last = bytes[n - 1];
    // SIGINT (2) and then SIGTERM (15) in one batch give a single stopRequested(15).
    if (last != 0)
        emit stopRequested(last);
}

} // namespace hv::host
