/*
 * Cuts a stream of received bytes into requests, however the bytes were split on arrival. append()
 * collects them in m_buffer, and next() looks only at the front of it: it strips blanks, tries the
 * commands, then the words, and drops what matches neither before looking again. A request leaves
 * the buffer only when its end is known; until then next() returns nothing and the bytes wait for
 * another append(). Call next() until it returns nothing, as one append() may complete several
 * requests.
 */
#include "service/RequestFramer.h"

#include "protocol/Capabilities.h"
#include "protocol/Protocol.h"
#include "protocol/TransferMessages.h"

#include <cstring>

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

char lower(char c)
{
    // Changes ASCII letters only, whatever the locale, so the other bytes of a message compare as
    // they are.
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

struct Known {
    const char* text;
    RequestKind kind;
};
// Words count only when they stand alone; commands by their bytes.
const Known kWords[] = {{protocol::kHello, RequestKind::Hello}, {protocol::kExit, RequestKind::Exit}};
// Tried in this order, and the first full or partial match decides; a command that is the
// beginning of another would hide it if listed first.
const Known kCommands[] = {{protocol::kConfigure, RequestKind::Configure},
                           {protocol::kSendLog, RequestKind::SendLog},
                           {protocol::kNextChunk, RequestKind::NextChunk},
                           {protocol::kAnnounceWord, RequestKind::Announce},
                           {protocol::kFetchWord, RequestKind::Fetch},
                           {protocol::kCreditWord, RequestKind::Credit}};

bool isLine(RequestKind kind)
{
    return kind == RequestKind::Announce || kind == RequestKind::Fetch || kind == RequestKind::Credit;
}

// Case-insensitive search of a lower-case needle from `from` on.
qsizetype findNoCase(const QByteArray& hay, const char* needle, qsizetype from)
{
    const qsizetype n = qsizetype(std::strlen(needle));
    for (qsizetype i = from; i + n <= hay.size(); ++i) {
        qsizetype k = 0;
        while (k < n && lower(hay[i + k]) == needle[k])
            ++k;
        if (k == n)
            return i;
    }
    return -1;
}

}  // namespace

void RequestFramer::append(QByteArrayView data)
{
    m_buffer.append(data);
}

// Partial means the buffer ended before any byte differed, which includes a pos right at its end.
RequestFramer::Match RequestFramer::matchAt(qsizetype pos, const char* word) const
{
    const qsizetype n = qsizetype(std::strlen(word));
    for (qsizetype k = 0; k < n; ++k) {
        if (pos + k >= m_buffer.size())
            return Match::Partial;
        if (lower(m_buffer[pos + k]) != word[k])
            return Match::No;
    }
    return Match::Full;
}

// A partial match counts too, so a word followed by just the first byte of a command is released
// while that command waits for its rest.
bool RequestFramer::messageStartsAt(qsizetype pos) const
{
    for (const Known& w : kWords)
        if (matchAt(pos, w.text) != Match::No)
            return true;
    for (const Known& c : kCommands)
        if (matchAt(pos, c.text) != Match::No)
            return true;
    return false;
}

std::optional<qsizetype> RequestFramer::configEnd() const
{
    // Complete once both keys have the ";" that ends their value; a line break also ends it.
    const qsizetype lineEnd = m_buffer.indexOf('\n');
    qsizetype end = -1;
    const qsizetype tail = findNoCase(m_buffer, protocol::kKeyTailLength, 4);
    const qsizetype path = findNoCase(m_buffer, protocol::kKeyLogPath, 4);
    if (tail >= 0 && path >= 0) {
        const qsizetype tailEnd = m_buffer.indexOf(';', tail + 1);
        const qsizetype pathEnd = m_buffer.indexOf(';', path + 1);
        // The keys may come in either order, so the later ";" ends the message: with them at 20
        // and 45, the length is 46.
        if (tailEnd >= 0 && pathEnd >= 0)
            end = qMax(tailEnd, pathEnd) + 1;
    }
    // The line break itself is not counted; it stays in the buffer and next() strips it as a
    // blank. One that comes after both values changes nothing.
    if (lineEnd >= 0 && (end < 0 || lineEnd < end))
        end = lineEnd;
    // Bounds the buffer when neither end ever comes: all that was collected is then taken as the
    // message.
    if (end < 0 && m_buffer.size() > kMaxMessage)
        end = m_buffer.size();
    if (end < 0)
        return std::nullopt;
    return end;
}

std::optional<qsizetype> RequestFramer::lineEnd() const
{
    // A negotiated line ends at its LF; it holds no backslash but its first byte, so one that lacks
    // its LF ends where the next command begins, or at the limit.
    const qsizetype lf = m_buffer.indexOf('\n');
    const qsizetype slash = m_buffer.indexOf('\\', 1);
    qsizetype end = lf >= 0 ? lf + 1 : -1;
    // With an LF at 30 and a backslash at 12, the line is the first 12 bytes, and the next command
    // stays whole in the buffer.
    if (slash >= 0 && (end < 0 || slash < end))
        end = slash;
    if (end < 0 && m_buffer.size() >= protocol::kMaxHeaderLine)
        end = protocol::kMaxHeaderLine;
    if (end < 0)
        return std::nullopt;
    return end;
}

QByteArray RequestFramer::take(qsizetype length)
{
    QByteArray message = m_buffer.left(length);
    m_buffer.remove(0, length);
    return message;
}

void RequestFramer::dropGarbage()
{
    // Up to the end of the line, or to a backslash that may start the next command.
    qsizetype cut = m_buffer.size();
    const qsizetype lineEnd = m_buffer.indexOf('\n');
    if (lineEnd >= 0)
        cut = lineEnd + 1;
    // The search starts at 1, so at least one byte goes each time and the loop in next() cannot
    // stall on a stray backslash.
    const qsizetype slash = m_buffer.indexOf('\\', 1);
    if (slash >= 0 && slash < cut)
        cut = slash;
    m_buffer.remove(0, cut);
}

std::optional<Request> RequestFramer::next()
{
    for (;;) {
        qsizetype start = 0;
        while (start < m_buffer.size() && isBlank(m_buffer[start]))
            ++start;
        m_buffer.remove(0, start);
        if (m_buffer.isEmpty())
            return std::nullopt;

        for (const Known& command : kCommands) {
            const Match m = matchAt(0, command.text);
            // Nothing is consumed here, so the same bytes are matched again from the start once
            // more have arrived.
            if (m == Match::Partial)
                return std::nullopt;
            if (m != Match::Full)
                continue;
            if (isLine(command.kind)) {
                const std::optional<qsizetype> end = lineEnd();
                if (!end)
                    return std::nullopt;
                return Request{command.kind, take(*end)};
            }
            // These commands carry no arguments: just their own bytes are taken, and whatever
            // follows is framed by the next call.
            if (command.kind != RequestKind::Configure)
                return Request{command.kind, take(qsizetype(std::strlen(command.text)))};
            const std::optional<qsizetype> end = configEnd();
            if (!end)
                return std::nullopt;
            return Request{command.kind, take(*end)};
        }
        for (const Known& word : kWords) {
            const Match m = matchAt(0, word.text);
            if (m == Match::Partial)
                return std::nullopt;
            if (m != Match::Full)
                continue;
            // A word counts alone only: "hello there" is not a greeting, "hello\slg" is two messages.
            const qsizetype n = qsizetype(std::strlen(word.text));
            qsizetype after = n;
            bool lineBreak = false;
            while (after < m_buffer.size() && isBlank(m_buffer[after])) {
                lineBreak = lineBreak || m_buffer[after] == '\n';
                ++after;
            }
            // The end of the buffered bytes also counts as standing alone, so a word need not wait
            // for a line break. In "hello there" the scan stops at 6 on a byte that begins no
            // message, and the line is dropped.
            if (after == m_buffer.size() || lineBreak || messageStartsAt(after))
                return Request{word.kind, take(n)};
            break;
        }
        // Nothing that starts a message: skip it and look again.
        dropGarbage();
    }
}
