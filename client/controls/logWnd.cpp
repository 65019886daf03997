#include "client/controls/logWnd.h"

#include <QPlainTextEdit>
#include <QTextCursor>

logWnd::logWnd(QWidget* parent) : QWidget(parent), m_log(new QPlainTextEdit(this))
{
    m_log->setObjectName(QStringLiteral("log"));
    m_log->setReadOnly(true);
    m_log->setUndoRedoEnabled(false);  // the box is edited on every refresh; an undo stack would only grow
    m_log->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_log->setGeometry(rect());
    m_refresh.setSingleShot(true);
    connect(&m_refresh, &QTimer::timeout, this, &logWnd::showText);
}

void logWnd::LogPRT(const QString& sLogData)
{
    m_text.append(sLogData);
    m_addedSince += 2 + sLogData.size();
    if (m_refresh.isActive())
        return;
    if (!m_sinceShown.isValid() || m_sinceShown.hasExpired(kRefreshMs))
        showText();
    else
        m_refresh.start(int(kRefreshMs - m_sinceShown.elapsed()));
}

void logWnd::LogReplaceLast(const QString& sLogData)
{
    m_text.replaceLast(sLogData);
    m_rewrite = true;   // at most 1000 characters in the running client: cheap to set whole
    if (m_refresh.isActive())
        return;
    if (!m_sinceShown.isValid() || m_sinceShown.hasExpired(kRefreshMs))
        showText();
    else
        m_refresh.start(int(kRefreshMs - m_sinceShown.elapsed()));
}

void logWnd::showText()
{
    m_refresh.stop();
    m_sinceShown.start();
    const QString& text = m_text.text();
    // The text is always the end of what was shown followed by what was appended: drop from the front of
    // the box what was cut, and add the rest at its end, instead of laying the whole box out again.
    const qsizetype dropped = m_shown.size() + m_addedSince - text.size();
    QTextCursor cursor(m_log->document());
    if (m_rewrite || dropped >= m_shown.size()) {
        m_log->setPlainText(LogPaneText::displayText(text));
    } else {
        const int shownCut = LogPaneText::displayLengthOfCut(m_shown, int(dropped));
        if (shownCut > 0) {
            cursor.setPosition(0);
            cursor.setPosition(shownCut, QTextCursor::KeepAnchor);
            cursor.removeSelectedText();
        }
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(LogPaneText::displayText(QStringView(text).mid(m_shown.size() - dropped)));
    }
    m_shown = text;
    m_addedSince = 0;
    m_rewrite = false;
    QTextCursor end = m_log->textCursor();
    end.movePosition(QTextCursor::End);
    m_log->setTextCursor(end);
    m_log->ensureCursorVisible();
}

void logWnd::SetMaxLength(int sMaxLength)
{
    m_text.setMaxLength(sMaxLength);
}

void logWnd::LogCLS()
{
    m_text.clear();
    m_shown.clear();
    m_addedSince = 0;
    m_rewrite = false;
    m_refresh.stop();
    m_log->clear();
}

void logWnd::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_log->setGeometry(rect());
}
