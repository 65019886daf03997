/*
 * Joins the text area and the find bar and runs the search between them. Requests from either come
 * to findFromBar, which picks a start and makes a job; continueFind runs one slice at a time, and
 * showFound turns the finished job into a selection and a note. The selection is therefore also
 * the memory of where the next search begins.
 */
#include "client/rawview/widgets/RawLogView.h"

#include "client/rawview/widgets/FindBar.h"
#include "client/rawview/widgets/RawTextArea.h"

#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>

using RawTextSearch::Direction;

RawLogView::RawLogView(QWidget* parent)
    : QWidget(parent)
    , m_area(new RawTextArea(this))
    , m_findBar(new FindBar(this))
    , m_findTimer(new QTimer(this))
{
    m_findTimer->setSingleShot(true);
    // A zero timer fires once the waiting events have been handled, so typing and painting get
    // their turn between slices.
    m_findTimer->setInterval(0);
    connect(m_findTimer, &QTimer::timeout, this, &RawLogView::continueFind);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_area, 1);
    layout->addWidget(m_findBar);
    m_findBar->hide();
    setFocusProxy(m_area);

    connect(m_area, &RawTextArea::findRequested, this, &RawLogView::openFind);
    connect(m_area, &RawTextArea::findNextRequested, this, [this] { findFromBar(Direction::Forward, false); });
    connect(m_area, &RawTextArea::findPreviousRequested, this, [this] { findFromBar(Direction::Backward, false); });
    connect(m_findBar, &FindBar::findNext, this, [this] { findFromBar(Direction::Forward, false); });
    connect(m_findBar, &FindBar::findPrevious, this, [this] { findFromBar(Direction::Backward, false); });
    connect(m_findBar, &FindBar::findAgain, this, [this] { findFromBar(Direction::Forward, true); });
    connect(m_findBar, &FindBar::closed, this, &RawLogView::closeFind);
}

void RawLogView::setServers(LineServersPtr servers)
{
    m_area->setServers(std::move(servers));
}

void RawLogView::setSnapshot(LogSnapshotPtr snapshot, const LogIndex::Change* change)
{
    // The area goes first: findFromBar below reads its new snapshot and its moved selection.
    m_area->setSnapshot(std::move(snapshot), change);
    // A search under way looks again in the new log, from the selection that moved with its text.
    if (searching())
        findFromBar(m_job->direction(), true);
}

const LogSnapshotPtr& RawLogView::snapshot() const
{
    return m_area->snapshot();
}

void RawLogView::openFind()
{
    const QString selected = m_area->selection().isEmpty() ? QString() : m_area->selectedText();
    // A short selection on one line is what a person wants to look for next.
    if (!selected.isEmpty() && !selected.contains(QLatin1Char('\n')) && selected.size() <= 200)
        m_findBar->field()->setText(selected);
    m_findBar->open();
}

void RawLogView::closeFind()
{
    m_findBar->hide();
    m_area->setFocus();
}

bool RawLogView::find(const QString& text, Direction direction)
{
    m_findBar->field()->setText(text);
    findFromBar(direction, false);
    // Runs the remaining slices here, without going back to the event loop.
    while (searching())
        continueFind();
    // A failed search leaves the old selection in place, so the selected text itself is compared,
    // ignoring case as the search does: "get" may have selected "GET".
    return !m_area->selection().isEmpty() && m_area->selectedText().compare(text, Qt::CaseInsensitive) == 0;
}

void RawLogView::findFromBar(Direction direction, bool again)
{
    const QString text = m_findBar->text();
    if (text.isEmpty()) {
        // Drops the job and its pending slice together. With the bar hidden, a find-next key has
        // nothing to look for, so it opens the bar.
        m_job.reset();
        m_findTimer->stop();
        m_findBar->showResult(true, QString());
        if (m_findBar->isHidden())
            openFind();
        return;
    }
    const RawSelection& selection = m_area->selection();
    // Without a selection or a cursor away from {0, 0}, the search starts at the top line in view.
    // After a match from {4, 5} to {4, 15}, next starts at {4, 15} and previous at {4, 5}; an
    // edited text starts at {4, 5} again, so the same match can hold while it grows.
    TextPosition from{m_area->topLine(), 0};
    if (!selection.isEmpty() || selection.cursor() != TextPosition{})
        from = (direction == Direction::Forward && !again) ? selection.end() : selection.start();
    RawFindJob job(m_area->snapshot(), text, from, direction);
    if (again && m_job)
        job.narrowFrom(*m_job);
    // Replaced after narrowing, which still reads the old job. The first slice runs at once, so a
    // short search ends without waiting for the timer.
    m_job = std::move(job);
    continueFind();
}

void RawLogView::continueFind()
{
    if (!m_job)
        return;
    if (!m_job->step()) {
        m_findBar->showProgress(m_job->progress());
        m_findTimer->start();
        return;
    }
    // find() calls this in a loop while the timer may already be started; stopping it avoids
    // another round for a finished job.
    m_findTimer->stop();
    showFound();
}

void RawLogView::showFound()
{
    const RawFindJob& job = *m_job;
    // The selection stays as it was, so a corrected text is looked for from the same place.
    if (!job.match()) {
        m_findBar->showResult(false, QStringLiteral("No se encontró el texto."));
        return;
    }
    QString note;
    if (job.wrapped())
        note = job.direction() == Direction::Forward ? QStringLiteral("Se llegó al final; se siguió desde el principio.")
                                                     : QStringLiteral("Se llegó al principio; se siguió desde el final.");
    m_area->setSelection(RawSelection(job.match()->start, job.match()->end));
    m_area->ensureVisible(job.match()->start);
    m_findBar->showResult(true, note);
}
