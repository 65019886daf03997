#include "client/controls/ucUpDownBox.h"

#include "client/controls/UpDownRules.h"

#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>

namespace {

// The spin bar rests in the middle of a range of three, so either arrow always has room to move.
constexpr int kBarRest = 1;

bool isEditingShortcut(QKeyEvent* key)
{
    return key->matches(QKeySequence::Copy) || key->matches(QKeySequence::Cut) ||
           key->matches(QKeySequence::Paste) || key->matches(QKeySequence::SelectAll) ||
           key->matches(QKeySequence::Undo) || key->matches(QKeySequence::Redo);
}

}  // namespace

ucUpDownBox::ucUpDownBox(QWidget* parent)
    : QWidget(parent), m_field(new QLineEdit(this)), m_bar(new QScrollBar(Qt::Vertical, this))
{
    m_field->setObjectName(QStringLiteral("txtValue"));
    m_bar->setObjectName(QStringLiteral("ucBar"));
    m_bar->setRange(0, 2);
    m_bar->setSingleStep(1);
    m_bar->setPageStep(1);
    m_bar->setValue(kBarRest);
    m_bar->setFocusPolicy(Qt::NoFocus);
    setFocusProxy(m_field);
    setFocusPolicy(Qt::StrongFocus);

    m_field->setText(QStringLiteral("0"));
    m_field->installEventFilter(this);
    connect(m_field, &QLineEdit::textChanged, this, [this] {
        // While a person types into the field, the check waits until the field is left.
        if (m_checkOnLeave && m_field->hasFocus())
            return;
        checkField();
    });
    connect(m_field, &QLineEdit::editingFinished, this, [this] {
        if (m_checkOnLeave)
            checkField();
    });
    connect(m_bar, &QScrollBar::actionTriggered, this, [this](int action) {
        // A vertical bar grows downwards: its upper arrow subtracts, which for the box means up.
        if (action == QAbstractSlider::SliderSingleStepSub)
            step(+1);
        else if (action == QAbstractSlider::SliderSingleStepAdd)
            step(-1);
        m_bar->setSliderPosition(kBarRest);
    });
}

ucUpDownBox::~ucUpDownBox()
{
    // The field outlives this part of the object while QWidget deletes its children, and losing
    // focus then makes it emit editingFinished: the handlers must not run on a half-destroyed box.
    m_field->disconnect(this);
}

void ucUpDownBox::setMin(int value)
{
    m_min = value;
    applyRange();
}

void ucUpDownBox::setMax(int value)
{
    m_max = value;
    applyRange();
}

void ucUpDownBox::applyRange()
{
    // Only a value that the new range excludes changes (and raises Change).
    if (updown::checkedText(m_field->text(), m_min, m_max))
        checkField();
}

int ucUpDownBox::Value() const
{
    bool ok = false;
    const int value = m_field->text().toInt(&ok);
    return ok ? value : m_min;
}

void ucUpDownBox::setValue(int value)
{
    m_field->setText(QString::number(value));
}

QString ucUpDownBox::Text() const
{
    return m_field->text();
}

void ucUpDownBox::setText(const QString& text)
{
    m_field->setText(updown::textForWrite(text, m_min, m_max));
}

void ucUpDownBox::setAlignment(int value)
{
    static constexpr Qt::Alignment kAlign[] = {Qt::AlignLeft, Qt::AlignRight, Qt::AlignHCenter};
    if (value < 0 || value > 2)
        return;
    m_alignment = value;
    m_field->setAlignment(kAlign[value] | Qt::AlignVCenter);
}

void ucUpDownBox::setBorderStyle(int value)
{
    if (value != 0 && value != 1)
        return;
    m_borderStyle = value;
    m_field->setFrame(value == 1);
}

QColor ucUpDownBox::BackColor() const
{
    return m_backColor.isValid() ? m_backColor : palette().color(QPalette::Base);
}

void ucUpDownBox::setBackColor(const QColor& color)
{
    m_backColor = color;
    applyColors();
}

QColor ucUpDownBox::ForeColor() const
{
    return m_foreColor.isValid() ? m_foreColor : palette().color(QPalette::Text);
}

void ucUpDownBox::setForeColor(const QColor& color)
{
    m_foreColor = color;
    applyColors();
}

void ucUpDownBox::applyColors()
{
    QPalette pal = m_field->palette();
    pal.setColor(QPalette::Base, BackColor());
    pal.setColor(QPalette::Text, ForeColor());
    m_field->setPalette(pal);
}

QSize ucUpDownBox::sizeHint() const
{
    const QSize field = m_field->sizeHint();
    return {field.width() + m_bar->sizeHint().width(), field.height()};
}

void ucUpDownBox::checkField()
{
    if (m_checking)
        return;  // the replacement below needs no second check: it is inside the range by construction
    if (const auto replacement = updown::checkedText(m_field->text(), m_min, m_max)) {
        m_checking = true;
        m_field->setText(*replacement);
        m_checking = false;
        m_field->selectAll();
    }
    emit Change();
}

void ucUpDownBox::step(int delta)
{
    const int value = Value();
    if (delta > 0 && value < updown::effectiveMax(m_min, m_max))
        setValue(value + 1);
    else if (delta < 0 && value > m_min)
        setValue(value - 1);
    m_field->selectAll();
}

bool ucUpDownBox::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_field)
        return QWidget::eventFilter(watched, event);
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down) {
            step(key->key() == Qt::Key_Up ? +1 : -1);
            return true;
        }
        if (key->key() == Qt::Key_Backspace || isEditingShortcut(key))
            return false;
        // Keys that type nothing (movement, Delete, Tab, Enter) pass; of the typed ones only digits and
        // the minus sign reach the field.
        const QString typed = key->text();
        return std::any_of(typed.begin(), typed.end(),
                           [](QChar c) { return c.isPrint() && !updown::isAcceptedCharacter(c); });
    }
    if (event->type() == QEvent::FocusIn) {
        // After a click the line edit places the caret where the mouse was: select once that is done.
        QTimer::singleShot(0, m_field, [field = m_field] {
            if (field->hasFocus())
                field->selectAll();
        });
    }
    return QWidget::eventFilter(watched, event);
}

void ucUpDownBox::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const int barWidth = m_bar->sizeHint().width();
    m_bar->setGeometry(width() - barWidth, 0, barWidth, height());
    m_field->setGeometry(0, 0, std::max(0, width() - barWidth), height());
}
