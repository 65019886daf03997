// logf, the "En bruto" view: the text area over the last received log and its find bar below it.
// Owned by fMain; main thread only.
#pragma once

#include "client/log/LogSnapshot.h"
#include "client/rawview/RawTextSearch.h"

#include <QWidget>

class FindBar;
class RawTextArea;

class RawLogView : public QWidget {
    Q_OBJECT
public:
    explicit RawLogView(QWidget* parent = nullptr);

    void setSnapshot(LogSnapshotPtr snapshot);
    const LogSnapshotPtr& snapshot() const;

    RawTextArea* area() const { return m_area; }
    FindBar* findBar() const { return m_findBar; }

    // Opens the find bar (Ctrl+F).
    void openFind();
    // Selects and shows the next or previous match of `text`, going round the end of the log once.
    // Returns false when the log does not hold it.
    bool find(const QString& text, RawTextSearch::Direction direction);

private:
    void findFromBar(RawTextSearch::Direction direction, bool again);
    void closeFind();

    RawTextArea* m_area;
    FindBar* m_findBar;
};
