// The fields of one access-log line that the summary counts. The one place the summary reads a line:
// through the log's format (LogFormat), the combined one by default. Views point into the line or
// into the SummaryLine's own text (what a format rewrote: JSON escapes, W3C's "+"). Not thread-safe
// (keeps the last time it read); one reader per summary.
#pragma once

#include "client/log/LogFormat.h"

#include <QByteArray>
#include <QByteArrayView>

#include <limits>

struct SummaryLine {
    static constexpr qint64 kNoTime = std::numeric_limits<qint64>::min();

    QByteArrayView host;       // empty: the line is no request the summary can read
    QByteArrayView path;       // with its query
    QByteArrayView agent;
    QByteArrayView referrer;   // empty for "-" or when the line has none
    int status = 0;            // 0: none
    double bytes = 0;          // 0 when the size field is "-" or missing
    qint64 time = kNoTime;     // seconds since 1970 UTC (the line's zone counted)
    QByteArray owned;          // texts the format rewrote, which views above may point into

    bool isRequest() const { return !host.isEmpty(); }
};

class SummaryLineReader {
public:
    // The format lines are read with; nullptr reads the combined format.
    void setFormat(LogFormatPtr format);
    const LogFormatPtr& format() const { return m_format; }

    // No request (host empty) for a line that does not have the format's layout.
    SummaryLine read(QByteArrayView line);
    // A line that is neither a request nor unreadable: a W3C log's "#" header and comment lines.
    bool isHeader(QByteArrayView line) const;

private:
    qint64 timeOf(QByteArrayView text);

    LogFormatPtr m_format;
    bool m_combined = true;

    // Lines come in time order, many a minute: the last time text read, its value and where its
    // seconds are, so a text that differs only there is read without parsing it again.
    char m_lastTimeText[40] = {};
    qsizetype m_lastTimeSize = -1;
    qint64 m_lastTime = SummaryLine::kNoTime;
    int m_lastSecondsAt = -1;   // -1: no seconds digits known
    int m_lastSecond = 0;
};
