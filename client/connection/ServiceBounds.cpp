/*
 * Counts what a service has sent and compares it with limits derived from the tail the client
 * asked for. configurationSent() and configurationAnswered() keep a queue of tails awaiting
 * answers, tail() takes the largest that may apply, and beginTransfer() fixes it for one transfer.
 * That call has to precede the transfer's checks, which use the fixed tail and the counters it
 * resets. The checks only return a fault; ending the connection is left to the caller.
 */
#include "client/connection/ServiceBounds.h"

#include "protocol/ConfigMessage.h"

#include "protocol/Protocol.h"

#include <algorithm>

QString ServiceFault::text() const
{
    using K = Kind;
    switch (kind) {
    case K::TransferTooLarge:
        return QStringLiteral("la transferencia supera lo que puede ocupar una cola de %1 bytes").arg(figure);
    case K::ChunkTooLong:
        // The limit is a constant, so this kind needs no figure.
        return QStringLiteral("un paquete de más de %1 bytes").arg(protocol::kChunkSize);
    case K::ChunkAfterLast:
        return QStringLiteral("un paquete después del último de la transferencia");
    case K::DataTooLong:
        return QStringLiteral("un mensaje de datos más largo que lo que queda de su transferencia (%1 bytes)").arg(figure);
    case K::Unframable:
        return QStringLiteral("bytes que no forman ningún mensaje");
    case K::EndlessGreeting:
        return QStringLiteral("un saludo sin final");
    case K::Unreadable:
        return QStringLiteral("mensaje no válido del servicio");
    case K::UnexpectedTransfer:
        return QStringLiteral("transferencia inesperada");
    case K::DataOutOfPlace:
        return QStringLiteral("datos fuera de lugar");
    case K::EndOutOfPlace:
        return QStringLiteral("fin de transferencia fuera de lugar");
    case K::Stalled:
        return QStringLiteral("el servicio no avanza desde hace %1 s").arg(figure);
    case K::NotReading:
        return QStringLiteral("el servicio no lee lo que se le envía");
    }
    // Reached only by a value outside the enum; with no default case above, a compiler can warn
    // about a kind left out.
    return QString();
}

QString ServiceFault::englishText() const
{
    using K = Kind;
    // A new kind needs its case here as well as in text().
    switch (kind) {
    case K::TransferTooLarge:
        return QStringLiteral("the transfer is larger than a tail of %1 bytes can be").arg(figure);
    case K::ChunkTooLong:
        return QStringLiteral("a chunk of more than %1 bytes").arg(protocol::kChunkSize);
    case K::ChunkAfterLast:
        return QStringLiteral("a chunk after the last one of its transfer");
    case K::DataTooLong:
        return QStringLiteral("a data message longer than what is left of its transfer (%1 bytes)").arg(figure);
    case K::Unframable:
        return QStringLiteral("bytes that are no message");
    case K::EndlessGreeting:
        return QStringLiteral("a greeting without an end");
    case K::Unreadable:
        return QStringLiteral("a message that cannot be read");
    case K::UnexpectedTransfer:
        return QStringLiteral("an unexpected transfer");
    case K::DataOutOfPlace:
        return QStringLiteral("data out of place");
    case K::EndOutOfPlace:
        return QStringLiteral("a transfer end out of place");
    case K::Stalled:
        return QStringLiteral("no progress from the service for %1 s").arg(figure);
    case K::NotReading:
        return QStringLiteral("the service does not read what is sent to it");
    }
    return QString();
}

// Text that cannot be read as a tail length gets the loosest bound, so that an honest transfer is
// not taken for a fault.
qint64 ServiceBounds::tailOf(const QString& numbText)
{
    // As the service reads the number: digits only, at most kLargestTail.
    return protocol::parseTailLength(numbText.toUtf8()).value_or(kLargestTail);
}

// The last sent tail is kept, so tail() still has a figure before the new connection's first
// configuration.
void ServiceBounds::reset()
{
    m_unanswered.clear();
    m_accepted = -1;
    m_encoded = 0;
    m_chunk = -1;
}

void ServiceBounds::configurationSent(qint64 tail)
{
    m_lastSent = tail;
    // In a full queue the last entry takes the larger tail: 500 followed by 2000 becomes 2000,
    // which is tight for neither. Answers can then outnumber entries, and the surplus ones meet an
    // empty queue in configurationAnswered().
    if (m_unanswered.size() < kMostUnanswered)
        m_unanswered.push_back(tail);
    else
        m_unanswered.back() = std::max(m_unanswered.back(), tail);
}

void ServiceBounds::configurationAnswered(bool accepted)
{
    if (m_unanswered.empty()) {
        // An answer nothing was due for (an answer taken for another one): the last sent is in force.
        if (accepted)
            m_accepted = m_lastSent;
        return;
    }
    // Answers are matched to configurations in sending order, so this one belongs to the front
    // entry. A refusal just removes that entry and leaves the earlier accepted tail in force.
    if (accepted)
        m_accepted = m_unanswered.front();
    m_unanswered.pop_front();
}

qint64 ServiceBounds::tail() const
{
    // With 2000 accepted and 500 and 8000 waiting, the result is 8000. With 2000 accepted and only
    // 500 waiting it stays 2000 until the 500 is accepted, since the service may still be serving
    // the old tail.
    qint64 t = m_accepted;
    for (const qint64 u : m_unanswered)
        t = std::max(t, u);
    return t < 0 ? m_lastSent : t;
}

void ServiceBounds::beginTransfer()
{
    // A copy, so a configuration sent or answered during the transfer does not move its limits.
    m_transferTail = tail();
    m_encoded = 0;
    m_chunk = -1;
}

std::optional<ServiceFault> ServiceBounds::chunkBegins(qsizetype bytes)
{
    // Every chunk but the last is whole: one after a shorter chunk cannot be honest.
    if (m_chunk >= 0 && m_chunk < protocol::kChunkSize)
        return ServiceFault{ServiceFault::Kind::ChunkAfterLast};
    // The total of the transfer goes on; only the chunk's own count restarts.
    m_chunk = 0;
    return chunkGrows(bytes);
}

std::optional<ServiceFault> ServiceBounds::chunkGrows(qsizetype bytes)
{
    // Both counts include the new bytes before the tests, so a total exactly at its limit passes.
    // For a tail of 2000 the encoded limit is 6 * 2001 + 1 = 12007 bytes.
    m_chunk += bytes;
    m_encoded += bytes;
    if (m_chunk > protocol::kChunkSize)
        return ServiceFault{ServiceFault::Kind::ChunkTooLong};
    if (m_encoded > encodedLimit(m_transferTail))
        return ServiceFault{ServiceFault::Kind::TransferTooLarge, m_transferTail};
    return std::nullopt;
}

std::optional<ServiceFault> ServiceBounds::plainText(qint64 decodedBytes) const
{
    // Expects the size of the whole text so far, not of the latest piece: at most 2 * 2001 + 1 =
    // 4003 bytes for a tail of 2000.
    if (decodedBytes > textLimit(m_transferTail))
        return ServiceFault{ServiceFault::Kind::TransferTooLarge, m_transferTail};
    return std::nullopt;
}

std::optional<ServiceFault> ServiceBounds::transferHeader(const protocol::TransferHeader& header) const
{
    // Only an added transfer may have `first` beyond `from`: first 900, from 500, end 1000 passes
    // with `added` and fails without it. Since `first` cannot exceed `end` past this point, the
    // length tested below is not negative; for a tail of 2000 a length of 2001 passes and 2002
    // does not.
    if ((header.first > header.from && !header.added) || header.from > header.end || header.first > header.end)
        return ServiceFault{ServiceFault::Kind::UnexpectedTransfer};
    // The copy after it is the file's bytes [first, end): the tail, N + 1 bytes at most.
    if (header.end - header.first > m_transferTail + 1)
        return ServiceFault{ServiceFault::Kind::TransferTooLarge, m_transferTail};
    return std::nullopt;
}
