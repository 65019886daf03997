// hvtail with several sources: one HvTail (its own connection, retries and printing) per source,
// each line of each marked "NAME<TAB>" and written whole, the first tails merged by time
// (FirstTailMerge). With -f a source not reached at the start is tried again like one that dropped,
// while the others go on; its notes and errors name it. The run ends when every source has ended:
// status Failed when any of them failed. Loop thread only.
#pragma once

#include "tools/hvtail/FirstTailMerge.h"
#include "tools/hvtail/HvTail.h"
#include "tools/hvtail/TailOptions.h"

#include <QByteArrayView>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

class MultiTail {
public:
    // How long the first tails wait for a source that neither delivers nor fails (a slow ssh login,
    // a huge tail): then they are printed and that source's lines follow as they come.
    static constexpr int kFirstTailWaitMs = 10000;

    // `options.sources` holds two or more; the sinks are HvTail's.
    MultiTail(const TailOptions& options, std::function<bool(QByteArrayView)> writeOut,
              std::function<void(const QString&)> writeErr);

    void start();
    void stop();

    // Raised once, with the exit status.
    std::function<void(int status)> onFinished;

private:
    struct Source {
        QByteArray prefix;  // "NAME\t"
        std::unique_ptr<HvTail> tail;
        bool finished = false;
        int status = HvTail::Done;
    };
    void emitLines(int source, QByteArrayView lines);
    void sourceFinished(int source, int status);

    std::function<bool(QByteArrayView)> m_writeOut;
    FirstTailMerge m_merge;
    QTimer m_firstTailWait;
    std::vector<Source> m_sources;  // last: its connections end before what they write into
    bool m_outputOpen = true;
    bool m_finished = false;
};
