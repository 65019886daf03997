#include "client/controls/logWnd.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>

logWnd::logWnd(QWidget* parent) : QWidget(parent), m_log(new QPlainTextEdit(this))
{
    m_log->setObjectName(QStringLiteral("log"));
    m_log->setReadOnly(true);
    m_log->setUndoRedoEnabled(false);  // the pane is edited on every line; an undo stack would only grow
    m_log->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_log->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_log->setGeometry(rect());
}

void logWnd::LogPRT(const QString& sLogData)
{
    const QString before = m_text.text();
    const LogPaneText::Change change = m_text.append(sLogData);

    // Edit the shown text in place (drop from the front, add at the end) rather than replacing it, so a
    // transfer that logs one line per chunk does not lay the whole pane out again each time.
    QTextCursor cursor(m_log->document());
    if (change.dropped >= before.size()) {
        m_log->setPlainText(LogPaneText::displayText(m_text.text()));
    } else {
        const int shownCut = LogPaneText::displayLengthOfCut(before, change.dropped);
        if (shownCut > 0) {
            cursor.setPosition(0);
            cursor.setPosition(shownCut, QTextCursor::KeepAnchor);
            cursor.removeSelectedText();
        }
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(LogPaneText::displayText(change.added));
    }
    QTextCursor end = m_log->textCursor();
    end.movePosition(QTextCursor::End);
    m_log->setTextCursor(end);
    m_log->ensureCursorVisible();
}

void logWnd::SetMaxLenght(int sMaxLength)
{
    m_text.setMaxLength(sMaxLength);
}

void logWnd::LogCLS()
{
    m_text.clear();
    m_log->clear();
}

void logWnd::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_log->setGeometry(rect());
}
