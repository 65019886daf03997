#include "client/rawview/widgets/RawLogView.h"

#include "client/rawview/widgets/FindBar.h"
#include "client/rawview/widgets/RawTextArea.h"

#include <QLineEdit>
#include <QVBoxLayout>

using RawTextSearch::Direction;

RawLogView::RawLogView(QWidget* parent)
    : QWidget(parent)
    , m_area(new RawTextArea(this))
    , m_findBar(new FindBar(this))
{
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

void RawLogView::setSnapshot(LogSnapshotPtr snapshot)
{
    m_area->setSnapshot(std::move(snapshot));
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
    return !m_area->selection().isEmpty() && m_area->selectedText().compare(text, Qt::CaseInsensitive) == 0;
}

void RawLogView::findFromBar(Direction direction, bool again)
{
    const QString text = m_findBar->text();
    if (text.isEmpty()) {
        m_findBar->showResult(true, QString());
        if (m_findBar->isHidden())
            openFind();
        return;
    }
    const LogSnapshot& snapshot = *m_area->snapshot();
    const RawSelection& selection = m_area->selection();
    TextPosition from{m_area->topLine(), 0};
    if (!selection.isEmpty() || selection.cursor() != TextPosition{})
        from = (direction == Direction::Forward && !again) ? selection.end() : selection.start();
    auto match = RawTextSearch::find(snapshot, text, from, direction);
    QString note;
    if (!match) {
        const qsizetype lastLine = snapshot.lineCount() - 1;
        const TextPosition wrapFrom = direction == Direction::Forward ? TextPosition{0, 0}
                                                                      : TextPosition{lastLine + 1, 0};
        match = RawTextSearch::find(snapshot, text, wrapFrom, direction);
        if (match)
            note = direction == Direction::Forward ? QStringLiteral("Se llegó al final; se siguió desde el principio.")
                                                   : QStringLiteral("Se llegó al principio; se siguió desde el final.");
    }
    if (!match) {
        m_findBar->showResult(false, QStringLiteral("No se encontró el texto."));
        return;
    }
    m_area->setSelection(RawSelection(match->start, match->end));
    m_area->ensureVisible(match->start);
    m_findBar->showResult(true, note);
}
