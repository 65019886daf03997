#include "protocol/ClientRequestReader.h"

#include "protocol/ConfigMessage.h"
#include "protocol/Protocol.h"
#include "protocol/WireText.h"

#include <cstring>

namespace protocol {

namespace {

struct Known {
    QByteArrayView text;
    RequestKind kind;
};
// Words count only when they stand alone; commands by their bytes.
const Known kWords[] = {{kHello, RequestKind::Hello}, {kExit, RequestKind::Exit}};
const Known kCommands[] = {{kConfigure, RequestKind::Configure}, {kSendLog, RequestKind::SendLog},
                           {kNextChunk, RequestKind::NextChunk}, {kAnnounceWord, RequestKind::Announce},
                           {kFetchWord, RequestKind::Fetch},     {kCreditWord, RequestKind::Credit}};

bool isLine(RequestKind kind)
{
    return kind == RequestKind::Announce || kind == RequestKind::Fetch || kind == RequestKind::Credit;
}

}  // namespace

void ClientRequestReader::append(QByteArrayView data)
{
    // What was read is dropped once it is at least half the buffer, so moving the rest is paid for by
    // the bytes read before it.
    if (m_pos > 0 && m_pos * 2 >= m_buffer.size()) {
        m_buffer.remove(0, m_pos);
        m_pos = 0;
    }
    m_buffer.append(data);
}

void ClientRequestReader::clear()
{
    m_buffer.clear();
    m_pos = 0;
    restartScan();
}

void ClientRequestReader::restartScan()
{
    m_scanned = 0;
    m_tailKey = m_tailEnd = m_pathKey = m_pathEnd = -1;
}

bool ClientRequestReader::messageStartsAt(qsizetype pos) const
{
    for (const Known& w : kWords)
        if (matchWord(m_buffer, pos, w.text) != WordMatch::No)
            return true;
    for (const Known& c : kCommands)
        if (matchWord(m_buffer, pos, c.text) != WordMatch::No)
            return true;
    return false;
}

// A configuration is complete once both keys have the ";" that ends their value (the first
// occurrence of each key counts); a line break ends it too, and so does the limit.
std::optional<qsizetype> ClientRequestReader::configurationEnd()
{
    const qsizetype keyLength = 4;
    const qsizetype limit = qMin(m_buffer.size(), m_pos + kMaxMessage);
    if (m_scanned == 0)
        m_scanned = keyLength;
    for (qsizetype i = m_pos + m_scanned; i < limit; ++i, ++m_scanned) {
        const char c = m_buffer[i];
        if (c == '\n')
            return m_scanned;
        if (c == ';') {
            if (m_tailKey >= 0 && m_tailEnd < 0)
                m_tailEnd = m_scanned;
            if (m_pathKey >= 0 && m_pathEnd < 0)
                m_pathEnd = m_scanned;
            if (m_tailEnd >= 0 && m_pathEnd >= 0)
                return qMax(m_tailEnd, m_pathEnd) + 1;
            continue;
        }
        for (auto [key, at] : {std::pair{QByteArrayView(kKeyTailLength), &m_tailKey},
                               std::pair{QByteArrayView(kKeyLogPath), &m_pathKey}}) {
            if (*at >= 0)
                continue;
            const WordMatch m = matchWord(m_buffer, i, key);
            if (m == WordMatch::Partial)
                return std::nullopt;  // looked at again when more has come
            if (m == WordMatch::Full)
                *at = m_scanned;
        }
    }
    if (m_buffer.size() - m_pos > kMaxMessage)
        return kMaxMessage;
    return std::nullopt;
}

// A negotiated line ends at its LF; it holds no backslash but its first byte, so one that lacks its LF
// ends where the next command begins, or at the limit.
std::optional<qsizetype> ClientRequestReader::lineEnd()
{
    const qsizetype limit = qMin(m_buffer.size(), m_pos + kMaxHeaderLine);
    if (m_scanned == 0)
        m_scanned = 1;
    for (qsizetype i = m_pos + m_scanned; i < limit; ++i, ++m_scanned) {
        if (m_buffer[i] == '\n')
            return m_scanned + 1;
        if (m_buffer[i] == '\\')
            return m_scanned;
    }
    if (m_buffer.size() - m_pos >= kMaxHeaderLine)
        return kMaxHeaderLine;
    return std::nullopt;
}

ClientRequest ClientRequestReader::take(RequestKind kind, qsizetype length)
{
    ClientRequest request;
    request.kind = kind;
    request.bytes = m_buffer.mid(m_pos, length);
    m_pos += length;
    restartScan();
    switch (kind) {
    case RequestKind::Configure: {
        // The service reads the message lower-cased and trimmed, the path included.
        const QByteArray params = parameter(request.bytes.toLower().trimmed());
        const std::optional<QByteArray> tail = keyValue(params, kKeyTailLength);
        request.tailLength = tail ? parseTailLength(*tail) : std::nullopt;
        request.logPath = keyValue(params, kKeyLogPath).value_or(QByteArray());
        break;
    }
    case RequestKind::Announce:
        request.announced = parseAnnouncement(request.bytes);
        break;
    case RequestKind::Fetch:
        request.fetch = parseFetch(request.bytes);
        break;
    case RequestKind::Credit:
        request.credit = parseCredit(request.bytes);
        break;
    default:
        break;
    }
    return request;
}

void ClientRequestReader::dropGarbage()
{
    // Up to the end of the line, or to a backslash that may start the next command.
    qsizetype i = m_pos + 1;
    while (i < m_buffer.size() && m_buffer[i] != '\\' && m_buffer[i] != '\n')
        ++i;
    m_pos = (i < m_buffer.size() && m_buffer[i] == '\n') ? i + 1 : i;
    restartScan();
}

std::optional<ClientRequest> ClientRequestReader::next()
{
    for (;;) {
        if (m_scanned == 0) {
            while (m_pos < m_buffer.size() && isBlank(m_buffer[m_pos]))
                ++m_pos;
        }
        if (m_pos >= m_buffer.size()) {
            m_buffer.clear();
            m_pos = 0;
            return std::nullopt;
        }

        bool known = false;
        for (const Known& command : kCommands) {
            const WordMatch m = matchWord(m_buffer, m_pos, command.text);
            if (m == WordMatch::Partial)
                return std::nullopt;
            if (m != WordMatch::Full)
                continue;
            known = true;
            std::optional<qsizetype> end;
            if (isLine(command.kind))
                end = lineEnd();
            else if (command.kind == RequestKind::Configure)
                end = configurationEnd();
            else
                end = command.text.size();
            if (!end)
                return std::nullopt;
            return take(command.kind, *end);
        }
        for (const Known& word : kWords) {
            if (known)
                break;
            const WordMatch m = matchWord(m_buffer, m_pos, word.text);
            if (m == WordMatch::Partial)
                return std::nullopt;
            if (m != WordMatch::Full)
                continue;
            // A word counts alone only: "hello there" is not a greeting, "hello\slg" is two messages.
            const qsizetype n = word.text.size();
            qsizetype after = m_pos + n;
            bool lineBreak = false;
            while (after < m_buffer.size() && isBlank(m_buffer[after])) {
                lineBreak = lineBreak || m_buffer[after] == '\n';
                ++after;
            }
            if (after == m_buffer.size() || lineBreak || messageStartsAt(after))
                return take(word.kind, n);
            break;
        }
        // Nothing that starts a message: skip it and look again.
        dropGarbage();
    }
}

}  // namespace protocol
