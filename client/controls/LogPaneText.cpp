#include "client/controls/LogPaneText.h"

#include <algorithm>

void LogPaneText::setMaxLength(int maxLength)
{
    m_maxLength = std::max(0, maxLength);
}

void LogPaneText::append(const QString& line)
{
    m_text += QStringLiteral("\r\n");
    m_text += line;
    if (m_text.size() <= m_maxLength)
        return;
    // Keep the last maxLength characters, but never start on the second half of a surrogate pair: the
    // cut moves one further and the text stays within the maximum.
    qsizetype cut = m_text.size() - m_maxLength;
    if (cut < m_text.size() && m_text.at(cut).isLowSurrogate() && m_text.at(cut - 1).isHighSurrogate())
        ++cut;
    m_text.remove(0, cut);
}

void LogPaneText::replaceLast(const QString& line)
{
    const qsizetype lastBreak = m_text.lastIndexOf(QStringLiteral("\r\n"));
    if (lastBreak < 0) {
        m_text.clear();
        append(line);
        return;
    }
    m_text.truncate(lastBreak);
    append(line);
}

QString LogPaneText::displayText(QStringView text)
{
    QString shown;
    shown.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'\r') {
            shown += u'\n';
            if (i + 1 < text.size() && text.at(i + 1) == u'\n')
                ++i;
        } else {
            shown += c;
        }
    }
    return shown;
}

int LogPaneText::displayLengthOfCut(QStringView text, int dropped)
{
    if (dropped <= 0)
        return 0;
    const bool splitsBreak = dropped < text.size() && text.at(dropped - 1) == u'\r' && text.at(dropped) == u'\n';
    // A split CR LF: the CR's line break stays in the view as the LF's.
    const int counted = splitsBreak ? dropped - 1 : dropped;
    return int(displayText(text.first(counted)).size());
}
