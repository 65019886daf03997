/*
 * Lets the user choose a log format from a combo box: detection, a built-in format, or a format
 * string typed in a dialog. Each row carries a key as its data, and LogFormat::fromText() turns
 * that key into the format. m_shown remembers the row in force, which can differ for a moment from
 * the row the box displays, and select() is the one place that changes it and reports the choice.
 * showInUse() works the other way and writes what an index really uses into the first row and the
 * tooltip.
 */
#include "client/window/LogFormatBox.h"

#include "client/log/LogIndex.h"

#include <QInputDialog>
#include <QLocale>
#include <QMessageBox>

namespace {

const QString kDetect = QStringLiteral("Detectar formato");
const QString kAskText = QStringLiteral("Cadena de formato…");
// Marks the row that opens the dialog. The literal is in two parts because a hex escape takes in
// every hex digit that follows, and the "a" of "ask" is one.
const QString kAskData = QStringLiteral("\x01" "ask");

QString shortTitle(const QString& title)
{
    return title.size() > 60 ? title.left(59) + QChar(0x2026) : title;
}

} // namespace

LogFormatBox::LogFormatBox(QWidget* parent)
    : QComboBox(parent)
{
    addItem(kDetect, QString());
    for (const QString& name : LogFormat::builtInNames())
        addItem(LogFormat::builtIn(name)->title(), name);
    addItem(kAskText, kAskData);
    setToolTip(QStringLiteral("Formato del log"));
    askFormatText = [](QWidget* parent, const QString& current) {
        bool ok = false;
        const QString text = QInputDialog::getText(
            parent, QStringLiteral("Formato del log"),
            QStringLiteral("Cadena de formato de Apache (LogFormat: %h %l %u %t \"%r\" %>s %b ...),\n"
                           "de nginx (log_format: $remote_addr - $remote_user [$time_local] ...)\n"
                           "o la línea #Fields: de un log W3C:"),
            QLineEdit::Normal, current, &ok);
        return ok ? text : QString();
    };
    showError = [](QWidget* parent, const QString& text) {
        QMessageBox::critical(parent, QStringLiteral("Formato del log"), text);
    };
    // activated comes only from the user's choice, so the setCurrentIndex() calls in this class do
    // not lead back into activatedAt().
    connect(this, &QComboBox::activated, this, &LogFormatBox::activatedAt);
}

LogFormatPtr LogFormatBox::choice() const
{
    // An empty key is the detection row and gives a null format.
    const QString key = choiceKey();
    return key.isEmpty() ? nullptr : LogFormat::fromText(key);
}

QString LogFormatBox::choiceKey() const
{
    return itemData(m_shown).toString();
}

// Finds the row for a key or adds one; -1 means the text is not understood. Text that amounts to a
// built-in format leads to that format's row instead of a second one.
int LogFormatBox::rowOfCustom(const QString& key)
{
    const int found = findData(key);
    if (found >= 0)
        return found;
    const LogFormatPtr format = LogFormat::fromText(key);
    if (!format)
        return -1;
    if (format->isBuiltIn())
        return findData(format->key());
    // Given strings go just before "Cadena de formato…".
    const int row = count() - 1;
    // Inserted above the last row only, so m_shown, which never points at the last row, stays
    // valid.
    insertItem(row, shortTitle(format->title()), key);
    setItemData(row, key, Qt::ToolTipRole);
    return row;
}

void LogFormatBox::select(int row)
{
    setCurrentIndex(row);
    // The displayed row is set even when nothing changed, but choosing the same row again does not
    // emit formatChosen.
    if (row == m_shown)
        return;
    m_shown = row;
    emit formatChosen(choice());
}

void LogFormatBox::setChoice(const QString& key)
{
    const QString trimmed = key.trimmed();
    const int row = trimmed.isEmpty() ? 0 : rowOfCustom(trimmed);
    // A key that cannot be read falls back to detection.
    select(row < 0 ? 0 : row);
}

void LogFormatBox::activatedAt(int row)
{
    if (itemData(row).toString() != kAskData) {
        select(row);
        return;
    }
    setCurrentIndex(m_shown);   // until a string is given
    const QString text = askFormatText ? askFormatText(this, m_lastText).trimmed() : QString();
    if (text.isEmpty())
        return;
    // Kept before it is checked, so a string with a mistake is offered again for correction.
    m_lastText = text;
    QString error;
    if (!LogFormat::fromText(text, &error)) {
        if (showError)
            showError(this, QStringLiteral("No se entiende la cadena de formato: %1.").arg(error));
        return;
    }
    select(rowOfCustom(text));
}

void LogFormatBox::showInUse(const LogIndex& index)
{
    const LogFormat& format = *index.format();
    const bool detected = index.formatDetected();
    // A count of one line is not enough by itself: the text must also hold something before a
    // format is called detected.
    const bool anyLines = index.lineCount() > 1 || index.snapshot()->text().size() > 0;
    setItemText(0, detected && anyLines ? shortTitle(format.title()) + QStringLiteral(" (detectado)") : kDetect);
    QString tip = QStringLiteral("Formato del log: %1%2").arg(format.title(), detected ? QStringLiteral(" (detectado)") : QString());
    if (index.unfitLines() > 0)
        tip += QStringLiteral("\n%1 líneas no encajan en el formato y se muestran en bruto.")
                   .arg(QLocale().toString(qlonglong(index.unfitLines())));
    setToolTip(tip);
}
