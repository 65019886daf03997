/*
 * Works out which bytes of a log a client still needs and sends them as paced messages. An
 * announcement fixes what is granted; a fetch or the follow stream then opens a transfer through
 * start(), and pump() draws messages from the sender until credit, unsent output or the turn's
 * budget stops it. When a transfer ends, m_follow keeps the file, the end and the last bytes sent,
 * and followOn() compares these with the log before going on from there. The send and unsentBytes
 * callbacks must be set first, as they are called unchecked.
 */
#include "service/NegotiatedTransfers.h"

#include "protocol/TransferMessages.h"
#include "service/LogIdentity.h"
#include "service/TransferPlan.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

// The file's bytes [end - length, end), or nothing when they cannot all be read.
std::optional<QByteArray> bytesBefore(int fd, qint64 end, qint64 length)
{
    QByteArray bytes(qsizetype(length), Qt::Uninitialized);
    qint64 got = 0;
    while (got < length) {
        // The offset moves on after a short read: for end 1000 and length 16 it starts at 984, and
        // after 10 bytes it goes on at 994 for the other 6. A length beyond end makes it negative,
        // which pread refuses.
        const ssize_t n = ::pread(fd, bytes.data() + got, std::size_t(length - got), end - length + got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return std::nullopt;
        got += n;
    }
    return bytes;
}

}  // namespace

void NegotiatedTransfers::reset()
{
    m_granted = {};
    m_follow = {};
    m_credit.reset();
    m_sender.stop();
}

void NegotiatedTransfers::announce(const std::optional<protocol::Capabilities>& asked)
{
    m_granted = asked ? protocol::grantFor(*asked) : protocol::Capabilities{};
    // A second announcement starts the credit afresh; whatever is in flight was granted before.
    m_credit.reset(m_granted.credit);
    send(protocol::answer(m_granted));
}

void NegotiatedTransfers::credit(const std::optional<qint64>& bytes)
{
    if (!m_granted.window || !bytes || !m_credit.grant(*bytes))
        return;
    pump();
}

std::optional<protocol::FetchRequest> NegotiatedTransfers::admitFetch(
    const std::optional<protocol::FetchRequest>& fetch) const
{
    if (!m_granted.window)
        return std::nullopt;
    std::optional<protocol::FetchRequest> request = fetch;
    if (request && request->since && !m_granted.since)
        request->since = false;
    return request;
}

bool NegotiatedTransfers::startFetch(const protocol::FetchRequest& request, UniqueFd log, qint64 tailLength)
{
    // Both are dropped before the log is looked at, so a false return leaves neither a transfer
    // nor a follow stream running.
    m_sender.stop();
    m_follow = {};
    struct stat st{};
    const std::optional<LogIdentity> identity = LogIdentity::of(log.get());
    if (!identity || ::fstat(log.get(), &st) != 0)
        return false;
    bool sameFile = false;
    QByteArray before;
    if (request.since) {
        const std::optional<LogIdentity> theirs = LogIdentity::parse(request.identity);
        sameFile = theirs && theirs->matches(log.get());
        // When follow was not granted or sumLength is negative, the identity match alone decides.
        if (sameFile && m_granted.follow && request.sumLength >= 0) {
            // The client's copy must end with the very bytes the file holds there.
            const std::optional<QByteArray> held =
                request.end <= st.st_size ? bytesBefore(log.get(), request.end, request.sumLength) : std::nullopt;
            sameFile = held && protocol::checksum(*held) == request.sum;
            if (sameFile)
                before = *held;
        }
    }
    const bool follow = m_granted.follow && request.sumLength >= 0;
    protocol::TransferHeader header = planTransfer(st.st_size, tailLength, request, sameFile, follow);
    start(header, std::move(log), *identity, std::move(before));
    return true;
}

bool NegotiatedTransfers::followOn(UniqueFd log, qint64 tailLength)
{
    struct stat st{};
    const std::optional<LogIdentity> identity = LogIdentity::of(log.get());
    if (!m_follow.active || !identity || ::fstat(log.get(), &st) != 0)
        return false;
    // Device and inode stay the same when a file is cut and rewritten in place, so the size and
    // then the last bytes sent are compared too. With m_follow.end at 5000, a size of 3000 already
    // means a cut.
    bool sameFile = identity->device == m_follow.device && identity->inode == m_follow.inode &&
                    st.st_size >= m_follow.end;
    if (sameFile) {
        const std::optional<QByteArray> held = bytesBefore(log.get(), m_follow.end, m_follow.last.size());
        sameFile = held && *held == m_follow.last;
    }
    if (sameFile && st.st_size == m_follow.end)
        return true;  // nothing new (a touch, another file's change)
    protocol::FetchRequest continued{true, m_follow.end, {}};
    protocol::TransferHeader header = planTransfer(st.st_size, tailLength, continued, sameFile, true);
    start(header, std::move(log), *identity, sameFile ? m_follow.last : QByteArray());
    return true;
}

void NegotiatedTransfers::start(const protocol::TransferHeader& planned, UniqueFd log, const LogIdentity& identity,
                                QByteArray before)
{
    protocol::TransferHeader header = planned;
    // Names the file as it is now, so the next fetch is checked against its first bytes today.
    header.identity = identity.text();
    // Kept because transferEnded() needs it after the descriptor has moved into the sender.
    m_sending = identity;
    m_sender.start(std::move(log), header, m_granted.zlib, std::move(before));
    pump();
}

void NegotiatedTransfers::transferEnded()
{
    // What the client holds now: the follow stream goes on from there (once a fetch asked for it).
    if (m_granted.follow) {
        m_follow.active = true;
        m_follow.device = m_sending.device;
        m_follow.inode = m_sending.inode;
        m_follow.end = m_sender.position();
        m_follow.last = m_sender.lastBytes();
    }
}

void NegotiatedTransfers::interruptTransfer()
{
    const bool begun = m_sender.active();
    const qint64 reached = m_sender.position();
    const QByteArray last = m_sender.lastBytes();
    if (const std::optional<QByteArray> done = m_sender.interrupt()) {
        send(*done);
        // startFetch() has cleared m_follow, so cutting its transfer short does not begin
        // following; only a stream already running has its end moved.
        if (begun && m_follow.active) {
            m_follow.end = reached;
            m_follow.last = last;
        }
    }
}

void NegotiatedTransfers::pump()
{
    while (m_sender.active() && unsentBytes() < kPumpMark) {
        // Only data needs credit; other messages go out without it. This comes before the budget
        // test, so onBudgetSpent is not called while the client must first grant more.
        if (m_sender.nextIsData() && !m_credit.canSend())
            return;
        if (budget && budget->spent()) {
            if (onBudgetSpent)
                onBudgetSpent();
            return;
        }
        qint64 body = 0;
        const qint64 from = m_sender.position();
        const std::optional<QByteArray> message = m_sender.next(&body);
        if (!message)
            return;
        m_credit.spend(body);
        if (budget)
            budget->spend(m_sender.position() - from);  // what was read (and compressed); send counts the rest
        send(*message);
        if (!m_sender.active()) {
            // m_follow is brought up to date before the callback, which may therefore call
            // followOn(); the loop then tests the sender again and carries on with a transfer
            // begun there.
            transferEnded();
            if (onTransferEnd)
                onTransferEnd();
        }
    }
}
