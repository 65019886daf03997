// logf, the "En bruto" view: the text area over the last received log and its find bar below it.
// Owned by fMain; main thread only.
#pragma once

#include "client/log/LineServers.h"
#include "client/log/LogIndex.h"
#include "client/log/LogSnapshot.h"
#include "client/rawview/RawFindJob.h"
#include "client/rawview/RawTextSearch.h"

#include <QWidget>

#include <optional>

class FindBar;
class QTimer;
class RawTextArea;

class RawLogView : public QWidget {
    Q_OBJECT
public:
    explicit RawLogView(QWidget* parent = nullptr);

    // A new log; `change` (the index's, from the shown log to this one) spares comparing the texts.
    void setSnapshot(LogSnapshotPtr snapshot, const LogIndex::Change* change = nullptr);
    const LogSnapshotPtr& snapshot() const;
    // The servers of the next snapshot's lines, marked beside each line (RawTextArea::setServers).
    void setServers(LineServersPtr servers);

    RawTextArea* area() const { return m_area; }
    FindBar* findBar() const { return m_findBar; }

    // Opens the find bar (Ctrl+F).
    void openFind();
    // Selects and shows the next or previous match of `text`, going round the end of the log once.
    // Returns false when the log does not hold it. Waits for the search to end.
    bool find(const QString& text, RawTextSearch::Direction direction);
    // A search of the find bar is under way (it runs in slices between events).
    bool searching() const { return m_job.has_value() && !m_job->finished(); }

private:
    void findFromBar(RawTextSearch::Direction direction, bool again);
    void continueFind();
    void showFound();
    void closeFind();

    RawTextArea* m_area;
    FindBar* m_findBar;
    // The search of the find bar: a newer one replaces it (and starts from what it learnt when the
    // text only grew); a zero timer runs its slices, so typing is answered between them.
    std::optional<RawFindJob> m_job;
    QTimer* m_findTimer;
};
