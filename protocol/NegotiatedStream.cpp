/*
 * Cuts the buffered bytes into messages, one for each next() call, choosing the parser by the
 * first four bytes. append() discards what was already read and adds new data; next() then tries
 * the short words, the greeting, the data messages and last the other lines ended by LF. An
 * incomplete message leaves m_pos where it is, so a later call parses it again from its start.
 * Unreadable input goes through breakStream(), after which append() ignores data and next()
 * returns only Broken.
 */
#include "protocol/NegotiatedStream.h"

#include "protocol/Deflate.h"
#include "protocol/Protocol.h"
#include "protocol/WireText.h"

#include <QList>

#include <cstring>

namespace {

bool isWord(QByteArrayView four, const char* word)
{
    return protocol::matchWord(four, 0, QByteArrayView(word, 4)) == protocol::WordMatch::Full;
}

const char* const kShortWords[] = {protocol::kConfigAccepted, protocol::kConfigRefused, protocol::kLogEnd,
                                   protocol::kDisconnect, protocol::kLogUpdated};

}  // namespace

void NegotiatedStream::append(QByteArrayView data)
{
    if (m_broken)
        return;
    // Read bytes are removed here and not in next(), because the body view of a plain data message
    // still points into the buffer until this call.
    if (m_pos > 0) {
        m_buffer.remove(0, m_pos);
        m_pos = 0;
    }
    m_buffer.append(data);
}

NegotiatedStream::Message NegotiatedStream::breakStream()
{
    m_broken = true;  // the bytes stay for pendingBytes(); nothing more is taken in
    return Message{};
}

// The index of the LF ending the line at m_pos, or -1 while it may still come within `limit` bytes;
// a line longer than that breaks the stream.
std::optional<NegotiatedStream::Message> NegotiatedStream::line(qsizetype limit, qsizetype* lineEnd)
{
    const qsizetype avail = m_buffer.size() - m_pos;
    // The LF counts towards the limit: with a limit of 8 it may be the eighth byte at the latest,
    // and eight bytes without one break the stream.
    const void* lf = std::memchr(m_buffer.constData() + m_pos, '\n', std::size_t(qMin(avail, limit)));
    if (lf) {
        *lineEnd = static_cast<const char*>(lf) - m_buffer.constData();
        return std::nullopt;
    }
    *lineEnd = -1;
    if (avail >= limit)
        return breakStream();
    return std::nullopt;
}

std::optional<NegotiatedStream::Message> NegotiatedStream::next()
{
    if (m_broken)
        return Message{};
    const qsizetype avail = m_buffer.size() - m_pos;
    if (avail < 4)
        return std::nullopt;
    const QByteArrayView word(m_buffer.constData() + m_pos, 4);
    for (const char* w : kShortWords) {
        if (isWord(word, w)) {
            Message m;
            m.kind = Message::Word;
            m.text = m_buffer.mid(m_pos, 4);
            m_pos += 4;
            return m;
        }
    }
    if (isWord(word, protocol::kGreetingWord)) {
        const qsizetype end = protocol::greetingEnd(QByteArrayView(m_buffer).sliced(m_pos));
        // A negative end means these bytes cannot become a greeting; 0 means more are needed.
        if (end < 0)
            return breakStream();
        if (end == 0)
            return std::nullopt;
        Message m;
        m.kind = Message::Greeting;
        m.text = m_buffer.mid(m_pos, end);
        m_pos += end;
        return m;
    }
    if (word == QByteArrayView(protocol::kDataWord))
        return dataMessage(false);
    if (word == QByteArrayView(protocol::kDeflatedWord))
        return dataMessage(true);
    const bool answer = word == QByteArrayView(protocol::kAnswerWord);
    const bool transfer = word == QByteArrayView(protocol::kTransferWord);
    const bool done = word == QByteArrayView(protocol::kDoneWord);
    if (!answer && !transfer && !done)
        return breakStream();
    qsizetype lineEnd = -1;
    // line() returns a message only when it broke the stream; a line still unfinished shows as a
    // negative lineEnd instead.
    if (std::optional<Message> b = line(answer ? protocol::kMaxCapabilityLine : protocol::kMaxHeaderLine, &lineEnd))
        return b;
    if (lineEnd < 0)
        return std::nullopt;
    const QByteArrayView text(m_buffer.constData() + m_pos, lineEnd + 1 - m_pos);
    Message m;
    if (answer) {
        const std::optional<protocol::Capabilities> c = protocol::parseAnswer(text);
        if (!c)
            return breakStream();
        m.kind = Message::Answer;
        m.capabilities = *c;
    } else if (transfer) {
        const std::optional<protocol::TransferHeader> h = protocol::parseTransfer(text);
        if (!h)
            return breakStream();
        m.kind = Message::Transfer;
        m.transfer = *h;
    } else {
        const QByteArrayView rest = text.sliced(4);
        // For "done 5\n" rest is " 5\n", the shortest form accepted, and the slice below drops the
        // space and the LF to leave "5".
        if (rest.size() < 3 || rest[0] != ' ')
            return breakStream();
        const std::optional<qint64> end = protocol::parseCount(rest.sliced(1, rest.size() - 2));
        if (!end)
            return breakStream();
        m.kind = Message::Done;
        m.offset = *end;
    }
    m_pos = lineEnd + 1;
    return m;
}

std::optional<NegotiatedStream::Message> NegotiatedStream::dataMessage(bool deflated)
{
    qsizetype lineEnd = -1;
    if (std::optional<Message> b = line(protocol::kMaxHeaderLine, &lineEnd))
        return b;
    if (lineEnd < 0)
        return std::nullopt;
    // "<word> <offset> <length>[ <packed>]\n"
    const QByteArrayView header(m_buffer.constData() + m_pos + 4, lineEnd - m_pos - 4);
    if (header.isEmpty() || header[0] != ' ')
        return breakStream();
    // Splits at every single space; i runs one past the last byte to close the final field. " 0 5"
    // gives "0" and "5", while a doubled space adds an empty field.
    const QList<QByteArrayView> fields = [&] {
        QList<QByteArrayView> out;
        qsizetype start = 1;
        for (qsizetype i = 1; i <= header.size(); ++i) {
            if (i == header.size() || header[i] == ' ') {
                out.append(header.sliced(start, i - start));
                start = i + 1;
            }
        }
        return out;
    }();
    if (fields.size() != (deflated ? 3 : 2))
        return breakStream();
    const std::optional<qint64> offset = protocol::parseCount(fields[0]);
    const std::optional<qint64> length = protocol::parseCount(fields[1]);
    // A plain body has the same size on the wire as raw, so the checks below serve both forms.
    const std::optional<qint64> packed = deflated ? protocol::parseCount(fields[2]) : length;
    if (!offset || !length || !packed || *length > protocol::kMaxDataBody || *packed > protocol::kMaxDataBody
        || (deflated && (*packed == 0 || *length == 0)))
        return breakStream();
    // Only this limit sets m_overLimit, so overLimit() tells a message too big for the reader from
    // a malformed one.
    if (*length > m_bodyLimit || *packed > m_bodyLimit) {
        m_overLimit = true;
        return breakStream();
    }
    const qsizetype bodyStart = lineEnd + 1;
    // m_pos has not moved, so the header is read again on each call until the whole body is there.
    if (m_buffer.size() - bodyStart < *packed)
        return std::nullopt;
    const QByteArrayView body(m_buffer.constData() + bodyStart, *packed);
    Message m;
    m.kind = Message::Data;
    m.offset = *offset;
    m.wireBody = qsizetype(*packed);
    if (deflated) {
        std::optional<QByteArray> raw = protocol::inflateBody(body, qsizetype(*length));
        // Breaking before m_pos moves keeps the whole message, header included, in pendingBytes().
        if (!raw)
            return breakStream();
        m.text = std::move(*raw);
        m.inflated = true;
    } else {
        m.body = body;
    }
    // Advancing leaves the buffer itself untouched, so the view in m.body stays valid for the
    // caller.
    m_pos = bodyStart + *packed;
    return m;
}
