/*
 * Steps through Header, Data and Idle, one message per call of next. The reader's position
 * supplies the offset of each data message and of "done", while m_last slides along as the newest
 * bytes sent.
 */
#include "service/TransferSender.h"

#include "protocol/Deflate.h"

void TransferSender::start(UniqueFd file, const protocol::TransferHeader& header, bool deflate, QByteArray before)
{
    m_header = header;
    m_last = header.added ? std::move(before) : QByteArray();
    m_deflate = deflate;
    m_reader.open(std::move(file), header.from, header.end);
    m_state = State::Header;
}

void TransferSender::stop()
{
    m_reader.close();
    m_state = State::Idle;
}

std::optional<QByteArray> TransferSender::interrupt()
{
    std::optional<QByteArray> done;
    // The reader's position is where the next block would start, so it is the end of what was
    // sent.
    if (m_state == State::Data)
        done = protocol::doneMessage(m_reader.position());
    stop();
    return done;
}

std::optional<QByteArray> TransferSender::next(qint64* body)
{
    *body = 0;
    switch (m_state) {
    case State::Idle:
        return std::nullopt;
    case State::Header:
        m_state = State::Data;
        return protocol::transferMessage(m_header);
    case State::Data:
        break;
    }
    // Taken before the read moves it on; on an empty read it is the final offset.
    const qint64 offset = m_reader.position();
    const QByteArray raw = m_reader.next(protocol::kDataBlock);
    if (raw.isEmpty()) {
        m_reader.close();
        m_state = State::Idle;
        return protocol::doneMessage(offset);
    }
    m_last.append(raw.last(qMin<qsizetype>(raw.size(), protocol::kMaxSumLength)));
    if (m_last.size() > protocol::kMaxSumLength)
        m_last.remove(0, m_last.size() - protocol::kMaxSumLength);
    // When deflateBody gives nothing, the block goes out raw. A packed message still states the
    // raw size, but body counts the packed bytes.
    if (m_deflate) {
        if (const std::optional<QByteArray> packed = protocol::deflateBody(raw)) {
            *body = packed->size();
            return protocol::deflatedMessage(offset, raw.size(), *packed);
        }
    }
    *body = raw.size();
    return protocol::dataMessage(offset, raw);
}
