// The raw view's text area: paints only the lines in sight, straight from the shared log snapshot
// (decoded as they are painted, never copied whole), with a mouse selection, copy and select all.
// Owned by RawLogView; main thread only.
#pragma once

#include "client/log/LineServers.h"
#include "client/log/LogIndex.h"
#include "client/log/LogSnapshot.h"
#include "client/rawview/RawSelection.h"

#include <QAbstractScrollArea>

class RawTextArea : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit RawTextArea(QWidget* parent = nullptr);

    // Shows a new log: follows the end when the end was in sight, else stays on the same text. With
    // the index's `change` from the shown log to this one, the lines that stayed are known and
    // only the new ones are looked at; without, the text is compared.
    void setSnapshot(LogSnapshotPtr snapshot, const LogIndex::Change* change = nullptr);
    const LogSnapshotPtr& snapshot() const { return m_snapshot; }
    // The servers of the next snapshot's lines (a log merged from several services): each line's
    // server is painted in a gutter left of the text, which stays as it came. None: no gutter.
    void setServers(LineServersPtr servers);
    // The mark painted beside line `line` (its server's name; empty without servers).
    QString serverMark(qsizetype line) const;
    // The gutter's width in pixels (0 without servers).
    int gutterWidth() const { return m_gutterWidth; }

    qsizetype topLine() const;
    // Lines that fit wholly in the viewport (at least 1).
    qsizetype visibleLineCount() const;
    // The last line is in sight (and stays so when lines come or the view changes size).
    bool showsEnd() const { return m_atEnd; }
    void scrollToLine(qsizetype line);
    // Scrolls as little as needed (centring a line that was out of sight) so the position shows.
    void ensureVisible(TextPosition position);

    const RawSelection& selection() const { return m_selection; }
    void setSelection(const RawSelection& selection);
    QString selectedText() const;
    void selectAll();
    void copy();

    // The text position under a point of the viewport.
    TextPosition positionAt(QPoint point) const;
    int lineHeight() const { return m_lineHeight; }
    int charWidth() const { return m_charWidth; }

    // What a line paints from the first column in sight on (invisible characters as escapes such as
    // "\u202e") and the painted columns [bandFrom, bandTo) the selection's band covers there.
    struct PaintedLine {
        QString text;
        qsizetype bandFrom = 0;
        qsizetype bandTo = 0;
    };
    PaintedLine paintedLine(qsizetype line) const;

    static constexpr int kMargin = 4;   // pixels left of the text

signals:
    void findRequested();
    void findNextRequested();
    void findPreviousRequested();
    void selectionChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void updateMetrics();
    void updateScrollBars();
    void selectWordAt(TextPosition position);
    void placeGutter();
    void paintGutter(QPainter& painter, const QRect& dirty);

    LogSnapshotPtr m_snapshot;
    LineServersPtr m_servers;
    LineServersPtr m_nextServers;
    QWidget* m_gutter = nullptr;
    int m_gutterWidth = 0;
    RawSelection m_selection;
    qsizetype m_longestLine = 0;   // bytes: at least the columns of the widest line
    int m_lineHeight = 1;
    int m_ascent = 0;
    int m_charWidth = 1;
    bool m_dragging = false;
    // The view shows the last line and keeps doing so as the text or the viewport changes, until the
    // user scrolls away from the end.
    bool m_atEnd = true;
};
