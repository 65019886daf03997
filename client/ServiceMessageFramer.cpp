#include "client/ServiceMessageFramer.h"

#include "protocol/Protocol.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr qsizetype kWordLength = 4;
constexpr QByteArrayView kMarker(protocol::kLineBreakMarker, protocol::kLineBreakMarkerLength);
constexpr char kReady[] = "ready";

char lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

struct KnownWord {
    const char* text;
    int kind;  // 0 greeting, 1 chunk, 2 four bytes alone
};
const KnownWord kWords[] = {
    {protocol::kGreetingWord, 0},  {protocol::kLogData, 1},    {protocol::kConfigAccepted, 2},
    {protocol::kConfigRefused, 2}, {protocol::kLogEnd, 2},     {protocol::kDisconnect, 2},
    {protocol::kLogUpdated, 2},
};

}  // namespace

// The first whole marker in [from, to), or -1. Its first byte is rare in access logs, so memchr for it
// skips most of a chunk.
qsizetype ServiceMessageFramer::findMarker(qsizetype from, qsizetype to) const
{
    const char* const data = m_buffer.constData();
    const qsizetype lastStart = to - kMarker.size();
    while (from <= lastStart) {
        const void* hit = std::memchr(data + from, kMarker[0], std::size_t(lastStart - from + 1));
        if (!hit)
            return -1;
        const qsizetype at = static_cast<const char*>(hit) - data;
        if (std::memcmp(data + at, kMarker.data(), std::size_t(kMarker.size())) == 0)
            return at;
        from = at + 1;
    }
    return -1;
}

void ServiceMessageFramer::append(QByteArrayView data)
{
    // Drop what was given out, except the last bytes of a chunk where a marker cut by the read may
    // begin; keep the indexes pointing at the same bytes.
    const qsizetype drop = m_inChunk ? std::min(m_pos, m_searchFrom) : m_pos;
    if (drop > 0) {
        m_buffer.remove(0, drop);
        m_pos -= drop;
        m_chunkStart -= drop;
        m_paramStart -= drop;
        if (m_candidate >= 0)
            m_candidate -= drop;
        m_searchFrom -= drop;
    }
    m_buffer.append(data);
}

void ServiceMessageFramer::clear()
{
    *this = ServiceMessageFramer();
}

ServiceMessageFramer::Word ServiceMessageFramer::wordAt(qsizetype pos, qsizetype* length) const
{
    const qsizetype avail = std::min<qsizetype>(m_buffer.size() - pos, kWordLength);
    bool partial = false;
    for (const KnownWord& w : kWords) {
        qsizetype k = 0;
        while (k < avail && lower(m_buffer[pos + k]) == w.text[k])
            ++k;
        if (k == kWordLength) {
            if (length)
                *length = kWordLength;
            return w.kind == 0 ? Word::Greeting : w.kind == 1 ? Word::Chunk : Word::Short;
        }
        if (k == avail)
            partial = true;
    }
    return partial ? Word::Partial : Word::None;
}

// Whether the bytes at `pos` read as the start of a service message rather than as log text: a word,
// then the end of what has arrived, a blank ("logd ", "helo ") or the start of a further word.
ServiceMessageFramer::Decision ServiceMessageFramer::messageFollowsAt(qsizetype pos) const
{
    const qsizetype end = m_buffer.size();
    if (pos >= end)
        return Decision::AtEnd;
    const Word word = wordAt(pos);
    if (word == Word::None)
        return Decision::No;
    if (word == Word::Partial)
        return Decision::NeedMore;
    const qsizetype after = pos + kWordLength;
    if (after == end)
        return Decision::Yes;
    if (word != Word::Short)
        return m_buffer[after] == ' ' ? Decision::Yes : Decision::No;
    const Word next = wordAt(after);
    if (next == Word::None)
        return Decision::No;
    return next == Word::Partial ? Decision::NeedMore : Decision::Yes;
}

ServiceMessageFramer::Frame ServiceMessageFramer::take(Frame::Kind kind, qsizetype from, qsizetype to)
{
    m_pos = to;
    return Frame{kind, m_buffer.mid(from, to - from)};
}

std::optional<ServiceMessageFramer::Frame> ServiceMessageFramer::next()
{
    while (true) {
        if (m_inChunk) {
            std::optional<Frame> frame = chunkStep();
            if (frame || m_inChunk)
                return frame;
            continue;  // the chunk ended exactly where the last frame did: read on
        }
        const qsizetype avail = m_buffer.size() - m_pos;
        if (avail == 0)
            return std::nullopt;
        switch (wordAt(m_pos)) {
        case Word::None:
            m_pos = m_buffer.size();
            return std::nullopt;
        case Word::Partial:
            return std::nullopt;
        case Word::Short:
            return take(Frame::Message, m_pos, m_pos + kWordLength);
        case Word::Greeting: {
            const qsizetype from = m_pos + kWordLength;
            for (qsizetype i = from; i + 5 <= m_buffer.size(); ++i) {
                if (lower(m_buffer[i]) == kReady[0] && lower(m_buffer[i + 1]) == kReady[1]
                    && lower(m_buffer[i + 2]) == kReady[2] && lower(m_buffer[i + 3]) == kReady[3]
                    && lower(m_buffer[i + 4]) == kReady[4])
                    return take(Frame::Message, m_pos, i + 5);
            }
            if (avail > kMaxGreeting)
                return take(Frame::Message, m_pos, m_buffer.size());
            return std::nullopt;
        }
        case Word::Chunk:
            m_inChunk = true;
            m_chunkGiven = false;
            m_chunkStart = m_pos;
            m_needSeparator = avail == kWordLength;
            m_paramStart = m_pos + kWordLength + 1;
            // An empty chunk ends at once; with the separator still to come it may end before it.
            m_candidate = m_needSeparator ? m_pos + kWordLength : m_paramStart;
            m_searchFrom = m_paramStart;
            break;
        }
    }
}

std::optional<ServiceMessageFramer::Frame> ServiceMessageFramer::chunkStep()
{
    const qsizetype end = m_buffer.size();
    if (m_needSeparator) {
        const Decision d = messageFollowsAt(m_candidate);
        if (d == Decision::Yes)
            return finishChunk(m_candidate);
        if (d != Decision::No)
            return pauseChunk(m_candidate, d == Decision::AtEnd);
        // The byte after "logd" is its separator, not data.
        m_needSeparator = false;
        if (m_chunkGiven)
            m_pos = m_paramStart;
        m_candidate = m_paramStart;
    }
    const qsizetype full = m_paramStart + protocol::kChunkSize;
    if (m_candidate >= 0) {
        if (m_candidate == full)
            return finishChunk(full);
        const Decision d = messageFollowsAt(m_candidate);
        if (d == Decision::Yes)
            return finishChunk(m_candidate);
        if (d != Decision::No)
            return pauseChunk(m_candidate, d == Decision::AtEnd);
        m_candidate = -1;
    }
    const qsizetype limit = std::min(end, full);
    while (m_searchFrom < limit) {
        const qsizetype hit = findMarker(m_searchFrom, limit);
        if (hit < 0)
            break;
        const qsizetype after = hit + kMarker.size();
        m_searchFrom = after;  // a marker never overlaps itself
        if (after == full)
            return finishChunk(full);
        const Decision d = messageFollowsAt(after);
        if (d == Decision::Yes)
            return finishChunk(after);
        if (d != Decision::No) {
            m_candidate = after;
            return pauseChunk(after, d == Decision::AtEnd);
        }
    }
    if (limit == full)
        return finishChunk(full);
    // Inside the chunk's data: a marker cut by the end of the read is found once it is whole.
    m_searchFrom = std::max(m_searchFrom, std::max(m_paramStart, end - (kMarker.size() - 1)));
    return pauseChunk(end, false);
}

std::optional<ServiceMessageFramer::Frame> ServiceMessageFramer::finishChunk(qsizetype end)
{
    m_inChunk = false;
    m_candidate = -1;
    if (!m_chunkGiven)
        return take(Frame::Message, m_chunkStart, end);
    if (end > m_pos)
        return take(Frame::ChunkMore, m_pos, end);
    m_pos = end;
    return std::nullopt;
}

// The chunk cannot be ended yet at `at`. Bytes before it are chunk data for certain. When the read
// ended right after a marker (or on an empty chunk), the chunk is given out as it stands: nothing
// else can tell the service's last chunk from a read that paused.
std::optional<ServiceMessageFramer::Frame> ServiceMessageFramer::pauseChunk(qsizetype at, bool afterMarkerAtEnd)
{
    if (!m_chunkGiven) {
        if (!afterMarkerAtEnd)
            return std::nullopt;
        m_chunkGiven = true;
        return take(Frame::Message, m_chunkStart, at);
    }
    if (at > m_pos)
        return take(Frame::ChunkMore, m_pos, at);
    return std::nullopt;
}
