#include "protocol/ServiceMessageFramer.h"

#include "protocol/LineBreakMarker.h"
#include "protocol/Protocol.h"
#include "protocol/WireText.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr qsizetype kWordLength = 4;
const QByteArrayView kMarker(protocol::kLineBreakMarker, protocol::kLineBreakMarkerLength);

using protocol::foldCase;

using Kind = ServiceMessageFramer::Kind;
struct KnownWord {
    const char* text;
    Kind kind;
};
const KnownWord kWords[] = {
    {protocol::kGreetingWord, Kind::Greeting},         {protocol::kLogData, Kind::LogData},
    {protocol::kConfigAccepted, Kind::ConfigAccepted}, {protocol::kConfigRefused, Kind::ConfigRefused},
    {protocol::kLogEnd, Kind::LogEnd},                 {protocol::kDisconnect, Kind::Disconnect},
    {protocol::kLogUpdated, Kind::LogUpdated},
};

}  // namespace

// The first whole marker in [from, to), or -1.
qsizetype ServiceMessageFramer::findMarker(qsizetype from, qsizetype to) const
{
    return protocol::findLineBreakMarker(QByteArrayView(m_buffer).first(to), from);
}

void ServiceMessageFramer::dropGivenOut()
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
}

void ServiceMessageFramer::append(QByteArrayView data)
{
    if (m_broken)
        return;
    dropGivenOut();
    m_buffer.append(data);
}

void ServiceMessageFramer::append(QByteArray&& data)
{
    if (m_broken)
        return;
    dropGivenOut();
    if (m_buffer.isEmpty())
        m_buffer = std::move(data);  // the usual case: a read that starts with a message costs no copy
    else
        m_buffer.append(data);
}

std::optional<ServiceMessageFramer::Frame> ServiceMessageFramer::wholeMessage(QByteArrayView message)
{
    if (message.size() < kWordLength)
        return std::nullopt;
    for (const KnownWord& w : kWords) {
        qsizetype k = 0;
        while (k < kWordLength && foldCase(message[k]) == w.text[k])
            ++k;
        if (k == kWordLength)
            return Frame{w.kind, message, message.sliced(std::min<qsizetype>(message.size(), kWordLength + 1))};
    }
    return std::nullopt;
}

void ServiceMessageFramer::clear()
{
    *this = ServiceMessageFramer();
}

ServiceMessageFramer::Word ServiceMessageFramer::wordAt(qsizetype pos, Kind* kind) const
{
    const qsizetype avail = std::min<qsizetype>(m_buffer.size() - pos, kWordLength);
    bool partial = false;
    for (const KnownWord& w : kWords) {
        qsizetype k = 0;
        while (k < avail && foldCase(m_buffer[pos + k]) == w.text[k])
            ++k;
        if (k == kWordLength) {
            if (kind)
                *kind = w.kind;
            return w.kind == Kind::Greeting ? Word::Greeting : w.kind == Kind::LogData ? Word::Chunk : Word::Short;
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

ServiceMessageFramer::Frame ServiceMessageFramer::take(Kind kind, qsizetype from, qsizetype to)
{
    m_pos = to;
    const QByteArrayView bytes = QByteArrayView(m_buffer).sliced(from, to - from);
    // The parameter starts at the sixth byte (after the word and its separator).
    const QByteArrayView param = kind == Kind::ChunkMore ? bytes : bytes.sliced(std::min<qsizetype>(bytes.size(), kWordLength + 1));
    if (kind == Kind::LogData || kind == Kind::ChunkMore) {
        // Chunk data: keep the transfer text's last bytes, where a marker may begin that the next
        // chunk ends.
        const qsizetype keep = kMarker.size() - 1;
        m_textTail += param.last(std::min(keep, param.size()));
        m_textTail = m_textTail.right(keep);
    }
    return Frame{kind, bytes, param};
}

ServiceMessageFramer::Frame ServiceMessageFramer::breakStream(Kind why)
{
    // What comes after bytes that cannot be read cannot be trusted either.
    m_broken = true;
    m_pos = m_buffer.size();
    return Frame{why, {}, {}};
}

std::optional<ServiceMessageFramer::Frame> ServiceMessageFramer::next()
{
    if (m_broken)
        return std::nullopt;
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
        Kind kind = Kind::Greeting;
        const Word word = wordAt(m_pos, &kind);
        if (word == Word::None)
            return breakStream(m_afterWholeChunk ? Kind::ChunkTooLong : Kind::Unframable);
        if (word != Word::Partial)
            m_afterWholeChunk = false;
        switch (word) {
        case Word::None:
        case Word::Partial:
            return std::nullopt;
        case Word::Short:
            if (kind == Kind::LogEnd)
                m_textTail.clear();  // the next chunk starts a new text
            return take(kind, m_pos, m_pos + kWordLength);
        case Word::Greeting: {
            const qsizetype end = protocol::greetingEnd(QByteArrayView(m_buffer).sliced(m_pos));
            if (end < 0)
                return breakStream(Kind::EndlessGreeting);
            if (end == 0)
                return std::nullopt;
            return take(Kind::Greeting, m_pos, m_pos + end);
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
            m_carryPending = !m_textTail.isEmpty();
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
    if (m_carryPending) {
        // A marker begun at the end of the previous chunk may end in this one's first bytes.
        bool inside = false;
        const qsizetype markerEnd = carriedMarkerEnd(inside);
        if (inside)
            return pauseChunk(end, false);  // within a marker: the chunk cannot end here
        m_carryPending = false;
        if (markerEnd >= 0) {
            m_searchFrom = std::max(m_searchFrom, markerEnd);
            const Decision d = messageFollowsAt(markerEnd);
            if (d == Decision::Yes)
                return finishChunk(markerEnd);
            if (d != Decision::No) {
                m_candidate = markerEnd;
                return pauseChunk(markerEnd, d == Decision::AtEnd);
            }
        }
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

// Where a marker that the previous chunk began ends in this chunk (-1: none). `inside` is set when
// the bytes so far are the start of such a rest but not all of it.
qsizetype ServiceMessageFramer::carriedMarkerEnd(bool& inside) const
{
    const qsizetype begun = protocol::lineBreakMarkerCutAtEnd(m_textTail);
    if (begun == 0)
        return -1;
    const qsizetype rest = kMarker.size() - begun;
    const qsizetype compared = std::min(rest, m_buffer.size() - m_paramStart);
    if (std::memcmp(m_buffer.constData() + m_paramStart, kMarker.data() + begun, std::size_t(compared)) != 0)
        return -1;
    if (compared < rest) {
        inside = true;
        return -1;
    }
    return m_paramStart + rest;
}

std::optional<ServiceMessageFramer::Frame> ServiceMessageFramer::finishChunk(qsizetype end)
{
    m_inChunk = false;
    m_afterWholeChunk = end == m_paramStart + protocol::kChunkSize;
    m_candidate = -1;
    if (!m_chunkGiven)
        return take(Kind::LogData, m_chunkStart, end);
    if (end > m_pos)
        return take(Kind::ChunkMore, m_pos, end);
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
        return take(Kind::LogData, m_chunkStart, at);
    }
    if (at > m_pos)
        return take(Kind::ChunkMore, m_pos, at);
    return std::nullopt;
}
