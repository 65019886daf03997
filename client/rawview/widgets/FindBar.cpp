/*
 * A row with a text field, buttons and a note, which turns clicks, edits and keys into signals and
 * leaves the searching to whoever is connected. The event filter on the field handles the keys
 * that a line edit would treat otherwise. Results come back through showResult and showProgress,
 * which share the one note label.
 */
#include "client/rawview/widgets/FindBar.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

FindBar::FindBar(QWidget* parent)
    : QWidget(parent)
    , m_field(new QLineEdit(this))
    , m_note(new QLabel(this))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 2);
    layout->addWidget(new QLabel(QStringLiteral("Buscar:"), this));
    m_field->setClearButtonEnabled(true);
    // The filter sees a key press before the field does.
    m_field->installEventFilter(this);
    layout->addWidget(m_field, 1);
    // Connects the click straight to one of this bar's signals, so a button needs no slot.
    auto addButton = [&](const QString& caption, auto signal) {
        auto* button = new QToolButton(this);
        button->setText(caption);
        button->setAutoRaise(true);
        connect(button, &QToolButton::clicked, this, signal);
        layout->addWidget(button);
        return button;
    };
    addButton(QStringLiteral("Anterior"), &FindBar::findPrevious);
    addButton(QStringLiteral("Siguiente"), &FindBar::findNext);
    layout->addWidget(m_note, 1);
    addButton(QStringLiteral("Cerrar"), &FindBar::closed);
    // textEdited is sent for the user's edits but not for setText(), so text put in by code starts
    // no search.
    connect(m_field, &QLineEdit::textEdited, this, &FindBar::findAgain);
    connect(m_field, &QLineEdit::returnPressed, this, &FindBar::findNext);
}

QString FindBar::text() const
{
    return m_field->text();
}

void FindBar::open()
{
    show();
    m_field->setFocus(Qt::ShortcutFocusReason);
    m_field->selectAll();
}

// An empty field is not tinted, even when `found` is false.
void FindBar::showResult(bool found, const QString& note)
{
    m_note->setText(note);
    // A soft red behind a text that is not in the log, as editors do.
    m_field->setStyleSheet(found || m_field->text().isEmpty() ? QString()
                                                              : QStringLiteral("QLineEdit { background: #ffd0d0; }"));
}

void FindBar::showProgress(int permille)
{
    // Whole division: 257 thousandths show as 25 %.
    m_note->setText(QStringLiteral("Buscando… %1 %").arg(permille / 10));
}

QString FindBar::note() const
{
    return m_note->text();
}

bool FindBar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_field && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape) {
            emit closed();
            return true;
        }
        // Taken here because the field's returnPressed fires with Shift held too, which would ask
        // for the next match instead.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && (key->modifiers() & Qt::ShiftModifier)) {
            emit findPrevious();
            return true;
        }
        if (key->matches(QKeySequence::FindNext)) {
            emit findNext();
            return true;
        }
        if (key->matches(QKeySequence::FindPrevious)) {
            emit findPrevious();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
