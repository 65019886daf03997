#include "service/NegotiatedTransfers.h"

#include "protocol/TransferMessages.h"
#include "service/LogIdentity.h"
#include "service/TransferPlan.h"

#include <sys/stat.h>

void NegotiatedTransfers::reset()
{
    m_granted = {};
    m_credit.reset();
    m_sender.stop();
}

void NegotiatedTransfers::announce(const QByteArray& line)
{
    const std::optional<protocol::Capabilities> asked = protocol::parseAnnouncement(line);
    m_granted = asked ? protocol::grantFor(*asked) : protocol::Capabilities{};
    // A second announcement starts the credit afresh; whatever is in flight was granted before.
    m_credit.reset(m_granted.credit);
    send(protocol::answer(m_granted));
}

void NegotiatedTransfers::credit(const QByteArray& line)
{
    const std::optional<qint64> bytes = protocol::parseCredit(line);
    if (!m_granted.window || !bytes || !m_credit.grant(*bytes))
        return;
    pump();
}

std::optional<protocol::FetchRequest> NegotiatedTransfers::parseFetch(const QByteArray& line) const
{
    if (!m_granted.window)
        return std::nullopt;
    std::optional<protocol::FetchRequest> request = protocol::parseFetch(line);
    if (request && request->since && !m_granted.since)
        request->since = false;
    return request;
}

bool NegotiatedTransfers::startFetch(const protocol::FetchRequest& request, UniqueFd log, qint64 tailLength)
{
    m_sender.stop();
    struct stat st{};
    const std::optional<LogIdentity> identity = LogIdentity::of(log.get());
    if (!identity || ::fstat(log.get(), &st) != 0)
        return false;
    bool sameFile = false;
    if (request.since) {
        const std::optional<LogIdentity> theirs = LogIdentity::parse(request.identity);
        sameFile = theirs && theirs->matches(log.get());
    }
    protocol::TransferHeader header = planTransfer(st.st_size, tailLength, request, sameFile);
    // Names the file as it is now, so the next fetch is checked against its first bytes today.
    header.identity = identity->text();
    m_sender.start(std::move(log), header, m_granted.zlib);
    pump();
    return true;
}

void NegotiatedTransfers::pump()
{
    while (m_sender.active() && unsentBytes() < kPumpMark) {
        if (m_sender.nextIsData() && !m_credit.canSend())
            return;
        qint64 body = 0;
        const std::optional<QByteArray> message = m_sender.next(&body);
        if (!message)
            return;
        m_credit.spend(body);
        send(*message);
        if (!m_sender.active() && onTransferEnd)
            onTransferEnd();
    }
}
