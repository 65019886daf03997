#include "client/controls/LogPaneText.h"

#include <algorithm>

void LogPaneText::setMaxLength(int maxLength)
{
    m_maxLength = std::max(0, maxLength);
}

LogPaneText::Change LogPaneText::append(const QString& line)
{
    Change change;
    change.added = QStringLiteral("\r\n") + line;
    const qsizetype total = m_text.size() + change.added.size();
    if (total <= m_maxLength) {
        m_text += change.added;
        return change;
    }
    // Keep the last maxLength characters, but never start on the second half of a surrogate pair: the
    // cut moves one further and the text stays within the maximum.
    qsizetype cut = total - m_maxLength;
    auto at = [&](qsizetype i) { return i < m_text.size() ? m_text.at(i) : change.added.at(i - m_text.size()); };
    if (cut < total && cut > 0 && at(cut).isLowSurrogate() && at(cut - 1).isHighSurrogate())
        ++cut;
    if (cut <= m_text.size()) {
        change.dropped = int(cut);
        m_text.remove(0, cut);
        m_text += change.added;
    } else {
        change.dropped = int(m_text.size());
        change.added.remove(0, cut - m_text.size());
        m_text = change.added;
    }
    return change;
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
