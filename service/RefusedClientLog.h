// Keeps the journal readable while addresses outside the `clients` setting knock: one line per
// refused address per minute at most, and a bounded memory of the addresses seen. Owned by LogService;
// loop thread.
#pragma once

#include <QHash>
#include <QString>

#include <functional>

class RefusedClientLog {
public:
    static constexpr qint64 kQuietMs = 60 * 1000;
    static constexpr int kMaxAddresses = 4096;

    // `now` gives milliseconds on a monotonic clock (tests pass their own).
    explicit RefusedClientLog(std::function<qint64()> now = {});

    // True when a line about this address is to be written now (and remembers that it was).
    bool shouldLog(const QString& address);

private:
    void forgetOld(qint64 now);

    std::function<qint64()> m_now;
    QHash<QString, qint64> m_lastLine;  // address -> time of its last line
};
