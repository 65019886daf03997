// The fields of one access-log line that the summary counts. The one place the summary reads a line:
// everything else takes a SummaryLine, so reading lines another way changes only this file pair.
// Views point into the line. Not thread-safe (keeps the last time it read); one reader per summary.
#pragma once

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

    bool isRequest() const { return !host.isEmpty(); }
};

class SummaryLineReader {
public:
    SummaryLine read(QByteArrayView line);

private:
    qint64 timeOf(QByteArrayView text);

    // Lines come in time order, many a minute: the last time text read, its value and where its
    // seconds are, so a text that differs only there is read without parsing it again.
    char m_lastTimeText[40] = {};
    qsizetype m_lastTimeSize = -1;
    qint64 m_lastTime = SummaryLine::kNoTime;
    int m_lastSecondsAt = -1;   // -1: no seconds digits known
    int m_lastSecond = 0;
};
