/*
 * Shows a log snapshot as lines of fixed height and lets the user scroll, select and copy. The
 * vertical scroll bar counts lines and the horizontal one pixels, so topLine() is simply the
 * vertical value. Painting and the mouse both turn pixels into lines and columns with the metrics
 * from updateMetrics, which must be set before anything else is measured. setSnapshot swaps the
 * log, its servers and the moved selection in one go, while m_atEnd remembers whether the view
 * follows the end. The gutter beside the viewport paints server names on the same line grid.
 */
#include "client/rawview/widgets/RawTextArea.h"

#include "client/log/VisibleText.h"
#include "client/rawview/RawLineText.h"
#include "client/rawview/RawViewPlace.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QMenu>
#include <QPainter>
#include <QTextLayout>
#include <QScrollBar>

#include <algorithm>
#include <cstdlib>
#include <climits>

namespace {

// Scroll bars take int: a negative value becomes 0 and one too large INT_MAX.
int clampToInt(qsizetype value)
{
    return int(std::clamp<qsizetype>(value, 0, INT_MAX));
}

qsizetype lineLength(const LogSnapshot& snapshot, qsizetype line)
{
    const qsizetype end = line + 1 < snapshot.lineCount() ? snapshot.lineStart(line + 1) - 2 : snapshot.text().size();
    return end - snapshot.lineStart(line);
}

// Needs at least one line, as it reads the start of the last. Bytes are never fewer than columns,
// so the result may be too large for a line with accents but not too small.
qsizetype longestLine(const LogSnapshot& snapshot)
{
    qsizetype longest = 0;
    const qsizetype count = snapshot.lineCount();
    for (qsizetype i = 0; i + 1 < count; ++i)
        longest = std::max(longest, snapshot.lineStart(i + 1) - snapshot.lineStart(i) - 2);
    return std::max(longest, snapshot.text().size() - snapshot.lineStart(count - 1));
}

// The longest line after `change`: lines that stayed keep their lengths, so only the lines that
// went and came are measured, unless the longest line is among those that went.
qsizetype longestLineAfter(qsizetype longest, const LogSnapshot& before, const LogIndex::Change& change,
                           const LogSnapshot& after)
{
    // With 10 lines dropped and 85 kept out of 100, the lines that went are 0 to 9 and 95 to 99.
    qsizetype gone = 0;
    for (qsizetype i = 0; i < change.droppedLines; ++i)
        gone = std::max(gone, lineLength(before, i));
    for (qsizetype i = change.droppedLines + change.keptLines; i < before.lineCount(); ++i)
        gone = std::max(gone, lineLength(before, i));
    // A line as long as the longest went. Whether another of that length stayed is not known, so
    // the new text is measured in full.
    if (gone >= longest)
        return longestLine(after);
    for (qsizetype i = 0; i < change.frontLines; ++i)
        longest = std::max(longest, lineLength(after, i));
    for (qsizetype i = change.frontLines + change.keptLines; i < after.lineCount(); ++i)
        longest = std::max(longest, lineLength(after, i));
    return longest;
}

// A quotation mark ends a word like a space does, so a double click inside a quoted field leaves
// the quotes out.
bool isWordBreak(QChar c)
{
    return c.isSpace() || c == QLatin1Char('"');
}

} // namespace

RawTextArea::RawTextArea(QWidget* parent)
    : QAbstractScrollArea(parent)
    , m_snapshot(LogSnapshot::empty())
{
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setCursor(Qt::IBeamCursor);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Line height and character width are divisors further down, so they get their values here
    // even if setFont changed nothing.
    updateMetrics();
    QScrollBar* v = verticalScrollBar();
    // A text that fits has a maximum of 0, so it counts as being at the end and is followed as it
    // grows.
    connect(v, &QScrollBar::valueChanged, this, [this, v](int value) { m_atEnd = value >= v->maximum(); });
    // A range that changes under a view at the end (more lines, a smaller viewport) keeps it there.
    connect(v, &QScrollBar::rangeChanged, this, [this, v](int, int maximum) {
        if (m_atEnd)
            v->setValue(maximum);
    });
    // A child of the area, not of the viewport, so scrolling the viewport's pixels does not move
    // it. It is painted from eventFilter.
    m_gutter = new QWidget(this);
    m_gutter->setObjectName(QStringLiteral("serverGutter"));
    m_gutter->installEventFilter(this);
    m_gutter->hide();
}

// Held back until the next setSnapshot, so the names on show keep matching the lines on show. Call
// this first, then setSnapshot.
void RawTextArea::setServers(LineServersPtr servers)
{
    m_nextServers = std::move(servers);
}

QString RawTextArea::serverMark(qsizetype line) const
{
    return m_servers ? QString::fromUtf8(m_servers->nameOf(line)) : QString();
}

void RawTextArea::placeGutter()
{
    if (!m_gutter)
        return;   // a font set while being made
    int width = 0;
    if (m_servers) {
        const QFontMetrics metrics(font());
        for (const QByteArray& name : m_servers->names())
            width = std::max(width, metrics.horizontalAdvance(QString::fromUtf8(name)));
        // A margin on both sides of the widest name and two pixels more, the last of which is the
        // dividing line.
        width += 2 * kMargin + 2;
    }
    // The width is stored before the margins are set: the new margins resize the viewport, and
    // resizeEvent calls this method again. That inner call then finds no difference and does not
    // set them once more.
    if (width != m_gutterWidth) {
        m_gutterWidth = width;
        setViewportMargins(width, 0, 0, 0);
    }
    m_gutter->setVisible(width > 0);
    // Read after the margins, because they move the viewport. Sharing its top and height keeps
    // names level with their lines.
    const QRect v = viewport()->geometry();
    m_gutter->setGeometry(v.left() - width, v.top(), width, v.height());
    m_gutter->update();
}

bool RawTextArea::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_gutter && event->type() == QEvent::Paint) {
        QPainter painter(m_gutter);
        paintGutter(painter, static_cast<QPaintEvent*>(event)->rect());
        return true;
    }
    return QAbstractScrollArea::eventFilter(watched, event);
}

void RawTextArea::paintGutter(QPainter& painter, const QRect& dirty)
{
    const QPalette& pal = palette();
    painter.fillRect(dirty, pal.window());
    painter.setPen(pal.color(QPalette::Mid));
    painter.drawLine(m_gutterWidth - 1, dirty.top(), m_gutterWidth - 1, dirty.bottom());
    if (!m_servers)
        return;
    painter.setFont(font());
    // Each server in a colour of its own, so a run of one server's lines reads at a glance.
    static const QColor kColors[] = {QColor(0, 90, 170), QColor(170, 70, 0), QColor(0, 130, 60), QColor(140, 0, 140),
                                     QColor(120, 100, 0), QColor(0, 120, 130), QColor(170, 0, 40), QColor(80, 80, 80)};
    // Same line arithmetic as in paintEvent; the two have to change together.
    const qsizetype shownTop = topLine();
    const qsizetype first = shownTop + std::max(0, dirty.top()) / m_lineHeight;
    const qsizetype last = std::min(m_snapshot->lineCount(), shownTop + std::max(0, dirty.bottom()) / m_lineHeight + 1);
    for (qsizetype i = first; i < last; ++i) {
        // A negative number means the line has no server to name.
        const int server = m_servers->serverOf(i);
        if (server < 0)
            continue;
        // There are eight colours, so server 8 gets that of server 0 again.
        painter.setPen(kColors[server % int(std::size(kColors))]);
        painter.drawText(kMargin, int(i - shownTop) * m_lineHeight + m_ascent,
                         QString::fromUtf8(m_servers->names()[std::size_t(server)]));
    }
}

// Order matters here: the old scroll position, selection and snapshot are read first, and the
// scroll bars change only once the new snapshot is in place.
void RawTextArea::setSnapshot(LogSnapshotPtr snapshot, const LogIndex::Change* change)
{
    if (!snapshot)
        snapshot = LogSnapshot::empty();
    // After a rebuild the change is not used to map lines; places are found by text and the
    // longest line is measured afresh.
    if (change && change->rebuilt)
        change = nullptr;
    // The gutter first: its width changes the viewport, which the placing below measures.
    m_servers = m_nextServers;
    placeGutter();
    // Leaves m_snapshot null until the new one is stored below, so nothing in between may read it.
    // It comes after placeGutter, whose resize can still use the old snapshot.
    const LogSnapshotPtr before = std::move(m_snapshot);
    const qsizetype visible = visibleLineCount();
    // Kept in a local because the scroll bar's signals below rewrite m_atEnd.
    const bool follow = m_atEnd;
    // A line that stayed is where the change says; one that went is looked for by its text.
    auto moved = [&](qsizetype line) {
        const qsizetype at = change ? change->newLineOf(line) : -1;
        return at >= 0 ? at : RawViewPlace::movedLine(*before, line, *snapshot);
    };
    // The end of the new log is both the place for a view that follows and the upper limit for one
    // that does not. If the top line's text is gone, its old index is kept within that limit.
    qsizetype newTop = RawViewPlace::lastTopLine(snapshot->lineCount(), visible);
    if (!follow && topLine() < RawViewPlace::lastTopLine(before->lineCount(), visible)) {
        const qsizetype at = moved(topLine());
        newTop = std::min(at >= 0 ? at : topLine(), newTop);
    }
    if (!m_selection.isEmpty()) {
        const qsizetype from = m_selection.start().line;
        const qsizetype to = moved(from);
        m_selection = to >= 0 ? m_selection.shifted(to - from, snapshot->lineCount()) : RawSelection();
    }
    m_snapshot = std::move(snapshot);
    m_longestLine = change ? longestLineAfter(m_longestLine, *before, *change, *m_snapshot) : longestLine(*m_snapshot);
    // Range before value, as setValue clamps to the range in force.
    updateScrollBars();
    verticalScrollBar()->setValue(clampToInt(newTop));
    // Worked out again because no valueChanged comes when the value stays and just the maximum
    // moves.
    m_atEnd = follow || verticalScrollBar()->value() >= verticalScrollBar()->maximum();
    viewport()->update();
    emit selectionChanged();
}

qsizetype RawTextArea::topLine() const
{
    return verticalScrollBar()->value();
}

// Counts whole lines; one cut off at the bottom is left out. At least 1, even in a viewport lower
// than a line.
qsizetype RawTextArea::visibleLineCount() const
{
    return std::max(1, viewport()->height() / m_lineHeight);
}

void RawTextArea::scrollToLine(qsizetype line)
{
    verticalScrollBar()->setValue(clampToInt(line));
}

void RawTextArea::ensureVisible(TextPosition position)
{
    const qsizetype visible = visibleLineCount();
    if (position.line < topLine() || position.line >= topLine() + visible)
        scrollToLine(position.line - visible / 2);
    // The column is capped before multiplying so that the pixel position fits an int.
    const int x = int(std::min<qsizetype>(position.column, INT_MAX / m_charWidth - 1)) * m_charWidth;
    QScrollBar* h = horizontalScrollBar();
    if (x < h->value() || x + m_charWidth > h->value() + viewport()->width() - kMargin)
        h->setValue(std::max(0, x - viewport()->width() / 2));
}

void RawTextArea::setSelection(const RawSelection& selection)
{
    m_selection = selection;
    viewport()->update();
    emit selectionChanged();
}

QString RawTextArea::selectedText() const
{
    return m_selection.text(*m_snapshot);
}

void RawTextArea::selectAll()
{
    setSelection(RawSelection::all(*m_snapshot));
}

void RawTextArea::copy()
{
    if (!m_selection.isEmpty())
        QApplication::clipboard()->setText(selectedText());
}

TextPosition RawTextArea::positionAt(QPoint point) const
{
    // The clamp keeps a drag outside the viewport on an existing line.
    const qsizetype line = std::clamp<qsizetype>(topLine() + point.y() / m_lineHeight, 0, m_snapshot->lineCount() - 1);
    const qsizetype x = qsizetype(point.x()) - kMargin + horizontalScrollBar()->value();
    // Half a character is added to reach the nearest gap between characters: at width 8, x = 11
    // gives column 1 and x = 12 column 2.
    const qsizetype column = std::max<qsizetype>(0, (x + m_charWidth / 2) / m_charWidth);
    return {line, std::min(column, RawLineText::columnCount(m_snapshot->line(line)))};
}

// dy is in lines, the unit of the vertical bar, hence the factor of the line height.
void RawTextArea::scrollContentsBy(int dx, int dy)
{
    // A scroll of a few lines moves what is drawn and paints only the lines that came into sight.
    if (dx == 0 && dy != 0 && std::abs(qsizetype(dy)) < visibleLineCount())
        viewport()->scroll(0, dy * m_lineHeight);
    else
        viewport()->update();
    if (dy != 0 && m_gutterWidth > 0)
        m_gutter->update();
}

void RawTextArea::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    const QPalette& pal = palette();
    const QRect dirty = event->rect();
    painter.fillRect(dirty, pal.base());
    painter.setFont(font());

    // Only the lines that cross the region to paint.
    const qsizetype shownTop = topLine();
    const qsizetype first = shownTop + std::max(0, dirty.top()) / m_lineHeight;
    const qsizetype last = std::min(m_snapshot->lineCount(), shownTop + std::max(0, dirty.bottom()) / m_lineHeight + 1);
    // paintedLine leaves out the whole columns scrolled away, and this takes off the rest:
    // scrolled by 19 at width 8, the text starts at column 2 and 3 pixels further left.
    const int textX = kMargin - horizontalScrollBar()->value() % m_charWidth;
    for (qsizetype i = first; i < last; ++i) {
        const int top = int(i - shownTop) * m_lineHeight;
        const PaintedLine shown = paintedLine(i);
        painter.setPen(pal.color(QPalette::Text));
        if (shown.bandTo <= shown.bandFrom) {
            painter.drawText(textX, top + m_ascent, shown.text);
            continue;
        }
        // A line with a band is laid out once, and the band's ends are where that layout puts the
        // glyphs it draws: a glyph's advance is seldom a whole pixel, and measuring the text apart
        // from drawing it can differ by a pixel or two along a line with some fonts.
        QTextLayout layout(shown.text, font(), viewport());
        // The layout is drawn twice below, and the cache spares preparing its glyphs again.
        layout.setCacheEnabled(true);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        layout.endLayout();
        // The baseline where drawText puts it, so the line does not shift when it gets a band.
        const QPointF origin(textX, top + m_ascent - (line.isValid() ? line.ascent() : 0));
        // Columns beyond the text go on in steps of one character width. For a text of 5 columns,
        // column 6 is one width after its end, which is where a selected line break shows.
        auto xOf = [&](qsizetype column) {
            const qsizetype inText = std::min(column, shown.text.size());
            const qreal x = line.isValid() ? line.cursorToX(int(inText)) : 0;
            return textX + x + qreal(column - inText) * m_charWidth;
        };
        const QRect band = QRectF(QPointF(xOf(shown.bandFrom), top), QPointF(xOf(shown.bandTo), top + m_lineHeight))
                               .toAlignedRect();
        // Drawn in the normal colour first, then again over the band, clipped to it, in the
        // highlight colour. Both passes use one layout and origin, so a glyph across the edge
        // changes colour without shifting.
        layout.draw(&painter, origin);
        painter.fillRect(band, pal.highlight());
        // The clip must not last into the next line.
        painter.save();
        painter.setClipRect(band);
        painter.setPen(pal.color(QPalette::HighlightedText));
        layout.draw(&painter, origin);
        painter.restore();
    }
}

// Builds what paintEvent draws for one line: the columns in sight, with the selection's band
// counted from the first of them.
RawTextArea::PaintedLine RawTextArea::paintedLine(qsizetype line) const
{
    const qsizetype firstColumn = horizontalScrollBar()->value() / m_charWidth;
    // Two more than fit whole, for the columns cut off at the left and right edges.
    const qsizetype columns = viewport()->width() / m_charWidth + 2;
    const QByteArrayView bytes = m_snapshot->line(line);
    // Decodes no further than the right edge, so the far part of a very long line costs nothing
    // here.
    const QString text = RawLineText::decodePrefix(bytes, firstColumn + columns).mid(firstColumn);
    // Invisible characters are painted as their escapes (wider than their one column); the selection
    // and find's highlight still count the text's own columns and are widened to match.
    const bool escaped = needsVisibleEscapes(text);
    // Turns a column of the text in sight into the column where it is painted; places past its end
    // count one column each.
    const auto shownColumn = [&](qsizetype column) {
        if (!escaped)
            return column;
        const qsizetype inText = std::min(column, text.size());
        return visibleColumn(text, inText) + (column - inText);
    };
    PaintedLine shown{escaped ? visibleText(text) : text};
    auto [from, to] = m_selection.columnsOnLine(line);
    if (to == RawSelection::kLineEnd)
        to = RawLineText::columnCount(bytes) + 1;   // the line break shows as one selected cell
    // The band is cut to the columns in sight; a selection wholly to the left or right of them
    // sets none.
    if (to > from && to > firstColumn && from < firstColumn + columns) {
        shown.bandFrom = shownColumn(std::max(from, firstColumn) - firstColumn);
        shown.bandTo = shownColumn(std::min(to, firstColumn + columns) - firstColumn);
    }
    return shown;
}

void RawTextArea::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    // How many lines fit decides the last top line, so the ranges follow the new size.
    updateScrollBars();
    placeGutter();
}

void RawTextArea::changeEvent(QEvent* event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        // The scroll ranges are computed from the metrics, so these come first.
        updateMetrics();
        updateScrollBars();
        placeGutter();
    }
}

void RawTextArea::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Copy)) {
        copy();
    } else if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
    } else if (event->matches(QKeySequence::Find)) {
        emit findRequested();
    } else if (event->matches(QKeySequence::FindNext)) {
        emit findNextRequested();
    } else if (event->matches(QKeySequence::FindPrevious)) {
        emit findPreviousRequested();
    } else if (event->matches(QKeySequence::MoveToStartOfDocument)) {
        scrollToLine(0);
    } else if (event->matches(QKeySequence::MoveToEndOfDocument)) {
        // Beyond the last top line on purpose: the scroll bar stops at its maximum.
        scrollToLine(m_snapshot->lineCount());
    } else {
        // Keys not handled here, such as the arrows, keep the scroll area's own behaviour.
        QAbstractScrollArea::keyPressEvent(event);
    }
}

void RawTextArea::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    const TextPosition at = positionAt(event->position().toPoint());
    // Shift moves just the cursor end of the selection. A plain click leaves an empty selection at
    // that point, from which RawLogView starts its next search.
    if (event->modifiers() & Qt::ShiftModifier)
        m_selection.setCursor(at);
    else
        m_selection = RawSelection(at, at);
    m_dragging = true;
    viewport()->update();
    emit selectionChanged();
}

void RawTextArea::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_dragging)
        return;
    const QPoint point = event->position().toPoint();
    // Dragging past the top or bottom edge scrolls a line per move.
    if (point.y() < 0)
        scrollToLine(topLine() - 1);
    else if (point.y() >= viewport()->height())
        scrollToLine(topLine() + 1);
    // Taken after the scroll, so the line that has just come into view is included.
    m_selection.setCursor(positionAt(point));
    viewport()->update();
    emit selectionChanged();
}

void RawTextArea::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_dragging = false;
    QAbstractScrollArea::mouseReleaseEvent(event);
}

// The press and release of the first click have already ended the drag, so moving the mouse before
// the second release does not alter the word.
void RawTextArea::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        selectWordAt(positionAt(event->position().toPoint()));
}

void RawTextArea::selectWordAt(TextPosition position)
{
    const QString text = RawLineText::decode(m_snapshot->line(position.line));
    // Grows both ways from the click up to a break. In a line that reads "GET /a" with its quotes,
    // column 2 widens to 1 and 4, which is GET. Between two breaks the selection is empty.
    qsizetype from = std::min(position.column, text.size());
    qsizetype to = from;
    while (from > 0 && !isWordBreak(text[from - 1]))
        --from;
    while (to < text.size() && !isWordBreak(text[to]))
        ++to;
    setSelection(RawSelection({position.line, from}, {position.line, to}));
}

void RawTextArea::contextMenuEvent(QContextMenuEvent* event)
{
    // exec() waits for the menu to close, so it can live on the stack.
    QMenu menu(this);
    QAction* copyAction = menu.addAction(QStringLiteral("Copiar"), this, &RawTextArea::copy);
    copyAction->setShortcut(QKeySequence::Copy);
    copyAction->setEnabled(!m_selection.isEmpty());
    menu.addAction(QStringLiteral("Seleccionar todo"), this, &RawTextArea::selectAll)->setShortcut(QKeySequence::SelectAll);
    menu.addSeparator();
    menu.addAction(QStringLiteral("Buscar..."), this, &RawTextArea::findRequested)->setShortcut(QKeySequence::Find);
    menu.exec(event->globalPos());
}

void RawTextArea::updateMetrics()
{
    // The width of an M stands for every column, which suits the fixed-pitch font set at the
    // start. Both sizes are at least 1 because other methods divide by them.
    const QFontMetrics metrics(font());
    m_lineHeight = std::max(1, metrics.lineSpacing());
    m_ascent = metrics.ascent();
    m_charWidth = std::max(1, metrics.horizontalAdvance(QLatin1Char('M')));
}

void RawTextArea::updateScrollBars()
{
    const qsizetype visible = visibleLineCount();
    QScrollBar* v = verticalScrollBar();
    // A changed range sends rangeChanged, which holds a view at the end there.
    v->setRange(0, clampToInt(RawViewPlace::lastTopLine(m_snapshot->lineCount(), visible)));
    v->setPageStep(clampToInt(visible));
    v->setSingleStep(1);
    QScrollBar* h = horizontalScrollBar();
    // One column more than the longest line, for its selected line break: 100 bytes at width 8
    // make 808 pixels. The cap keeps the product and the margins added next within an int.
    const qsizetype width = std::min<qsizetype>(m_longestLine + 1, INT_MAX / m_charWidth - 2 * kMargin) * m_charWidth;
    // Negative when the text is narrower than the viewport, which clampToInt turns into no
    // scrolling.
    h->setRange(0, clampToInt(width + 2 * kMargin - viewport()->width()));
    h->setPageStep(viewport()->width());
    h->setSingleStep(m_charWidth);
}
