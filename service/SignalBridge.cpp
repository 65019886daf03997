/*
 * Carries signal numbers from the handler to the event loop through a non-blocking pipe. The
 * handler writes one byte per signal; the notifier wakes the loop, and readPipe empties the pipe
 * and calls onSignal for each byte. The handler has no object to work with, so it finds the pipe
 * through a global descriptor.
 */
#include "service/SignalBridge.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace {

// The write end for the handler; -1 while no bridge exists.
std::atomic<int> g_writeFd{-1};

extern "C" void writeSignalToPipe(int signalNumber)
{
    // write may change errno, which the interrupted code may be about to read.
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    [[maybe_unused]] const ssize_t ignored = ::write(g_writeFd.load(), &byte, 1);
    errno = saved;
}

}  // namespace

SignalBridge::SignalBridge(std::initializer_list<int> signalNumbers)
{
    int ends[2];
    if (g_writeFd.load() >= 0 || ::pipe2(ends, O_NONBLOCK | O_CLOEXEC) != 0)
        return;
    m_readEnd.reset(ends[0]);
    m_writeEnd.reset(ends[1]);
    // Set before the first sigaction, so the handler has a pipe from its first call.
    g_writeFd = m_writeEnd.get();
    for (int sig : signalNumbers) {
        struct sigaction action{};
        action.sa_handler = writeSignalToPipe;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        struct sigaction previous{};
        if (::sigaction(sig, &action, &previous) == 0) {
            m_signals.push_back(sig);
            m_previous.push_back(previous);
        }
    }
    m_notifier = std::make_unique<QSocketNotifier>(m_readEnd.get(), QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] { readPipe(); });
}

SignalBridge::~SignalBridge()
{
    for (size_t i = 0; i < m_signals.size(); ++i)
        ::sigaction(m_signals[i], &m_previous[i], nullptr);
    m_notifier.reset();
    if (m_writeEnd)
        g_writeFd = -1;  // the pipe closes with its owners, after no handler can reach it
}

void SignalBridge::readPipe()
{
    unsigned char byte;
    while (::read(m_readEnd.get(), &byte, 1) == 1)
        if (onSignal)
            onSignal(byte);
}
