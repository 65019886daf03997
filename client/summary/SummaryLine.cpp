#include "client/summary/SummaryLine.h"

#include "client/log/DecodeLogLine.h"
#include "client/log/LogTime.h"

#include <cstring>

namespace {

// Plain digits, as web servers write byte counts; anything else counts no bytes.
double digitsValue(QByteArrayView field)
{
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
    if (!fields.time.isEmpty()) {
        if (fields.time.size() == m_lastTimeSize
            && std::memcmp(fields.time.data(), m_lastTimeText, std::size_t(m_lastTimeSize)) == 0) {
            out.time = m_lastTime;
        } else {
            const auto parsed = ParseLogTime(fields.time);
            out.time = parsed ? parsed->utcSeconds() : SummaryLine::kNoTime;
            if (fields.time.size() <= qsizetype(sizeof m_lastTimeText)) {
                std::memcpy(m_lastTimeText, fields.time.data(), std::size_t(fields.time.size()));
                m_lastTimeSize = fields.time.size();
                m_lastTime = out.time;
            }
        }
    }
    return out;
}
