/*
 * Reads an access-log line into a SummaryLine. read() has LocateLogFields() find the fields, looks
 * for the referrer right behind the size field, and turns status, size and time into numbers. A
 * line without a host returns early with the defaults, so it is no request. timeOf() keeps state
 * between calls: a time text that differs from the last one only in its seconds is worked out from
 * the last value.
 */
#include "client/summary/SummaryLine.h"

#include "client/log/DecodeLogLine.h"
#include "client/log/LogTime.h"

#include <cstring>

namespace {

// Plain digits, as web servers write byte counts; anything else counts no bytes.
double digitsValue(QByteArrayView field)
{
    // 18 digits always fit a qint64, so the loop below cannot overflow; a longer field counts as
    // 0.
    if (field.isEmpty() || field.size() > 18)
        return 0;
    qint64 value = 0;
    for (const char c : field) {
        if (c < '0' || c > '9')
            return 0;
        value = value * 10 + (c - '0');
    }
    return double(value);
}

int statusValue(QByteArrayView field)
{
    int value = 0;
    for (const char c : field)
        value = value * 10 + (c - '0');   // the locator gives up to three digits only
    return value;
}

// The quoted field after the byte count: the referrer, when the line has one.
QByteArrayView referrerAfter(QByteArrayView line, QByteArrayView sizeField)
{
    if (sizeField.isEmpty())
        return {};
    const qsizetype open = (sizeField.data() - line.data()) + sizeField.size() + 1;
    if (open >= line.size() || line[open] != '"' || line[open - 1] != ' ')
        return {};
    const char* start = line.data() + open + 1;
    const auto* close = static_cast<const char*>(std::memchr(start, '"', std::size_t(line.size() - open - 1)));
    if (!close)
        return {};
    const QByteArrayView referrer(start, close - start);
    return referrer == "-" ? QByteArrayView() : referrer;
}

} // namespace

SummaryLine SummaryLineReader::read(QByteArrayView line)
{
    SummaryLine out;
    if (line.isEmpty())
        return out;
    const LogLineFields fields = LocateLogFields(line);
    out.host = fields.host;
    if (out.host.isEmpty())
        return out;
    out.path = fields.path;
    out.agent = fields.agent;
    out.referrer = referrerAfter(line, fields.sizeField);
    out.status = statusValue(fields.status);
    out.bytes = digitsValue(fields.sizeField);
    if (!fields.time.isEmpty())
        out.time = timeOf(fields.time);
    return out;
}

qint64 SummaryLineReader::timeOf(QByteArrayView text)
{
    const auto digit = [&](int at) { return text[at] >= '0' && text[at] <= '9'; };
    if (text.size() == m_lastTimeSize) {
        // With m_lastSecondsAt at -1 this becomes a huge number; it is used only after the check
        // for >= 0 below.
        const std::size_t at = std::size_t(m_lastSecondsAt);
        // Also answers for a repeated text that could not be parsed, whose kept value is kNoTime.
        if (std::memcmp(text.data(), m_lastTimeText, std::size_t(text.size())) == 0)
            return m_lastTime;
        // The same minute, another second: "06/May/2006:10:00:SS +0200", "2006-05-06T10:00:SS+02:00".
        if (m_lastSecondsAt >= 0 && std::memcmp(text.data(), m_lastTimeText, at) == 0
            && std::memcmp(text.data() + at + 2, m_lastTimeText + at + 2, std::size_t(text.size()) - at - 2) == 0
            && digit(int(at)) && digit(int(at) + 1)) {
            const int second = (text[at] - '0') * 10 + (text[at + 1] - '0');
            if (second < 60) {
                // Moves the kept time by the difference: from second 07 to 12 adds 5, and going
                // back subtracts. Text, second and value must change together, or the next call
                // would start from a wrong base.
                m_lastTime += second - m_lastSecond;
                m_lastSecond = second;
                std::memcpy(m_lastTimeText + at, text.data() + at, 2);
                return m_lastTime;
            }
        }
    }
    const auto parsed = ParseLogTime(text);
    const qint64 time = parsed ? parsed->utcSeconds() : SummaryLine::kNoTime;
    // No text has size -1, so one too long for the buffer leaves nothing to compare with and the
    // next call parses.
    m_lastTimeSize = -1;
    if (text.size() <= qsizetype(sizeof m_lastTimeText)) {
        std::memcpy(m_lastTimeText, text.data(), std::size_t(text.size()));
        m_lastTimeSize = text.size();
        m_lastTime = time;
        // Where the seconds are: after the third colon of the two shapes above, when the digits there
        // are the seconds read.
        m_lastSecondsAt = -1;
        // The seconds start at 18 in "06/May/2006:10:00:SS" and at 17 in "2006-05-06T10:00:SS".
        for (const int at : {18, 17}) {
            if (parsed && text.size() >= at + 2 && text[at - 1] == ':' && digit(at) && digit(at + 1)
                && (text[at] - '0') * 10 + (text[at + 1] - '0') == parsed->second) {
                m_lastSecondsAt = at;
                m_lastSecond = parsed->second;
                break;
            }
        }
    }
    return time;
}
