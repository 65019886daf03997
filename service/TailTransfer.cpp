#include "service/TailTransfer.h"

#include "protocol/Protocol.h"

std::optional<LogFileState> TailTransfer::start(UniqueFd file, qint32 tailLength)
{
    stop();
    const std::optional<LogFileState> state = LogFileState::of(file.get());
    if (!state || !m_tail.open(std::move(file), tailLength))
        return std::nullopt;
    m_active = true;
    return state;
}

QByteArray TailTransfer::nextMessage()
{
    if (!m_active)
        return QByteArray();
    // The end is a message of its own, after the short last chunk has been acknowledged.
    if (m_tail.atEnd()) {
        stop();
        return protocol::kLogEnd;
    }
    return protocol::logDataMessage(m_tail.nextChunk());
}

void TailTransfer::stop()
{
    m_tail.close();
    m_active = false;
}
