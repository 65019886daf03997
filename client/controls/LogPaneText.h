// The text of the event log pane without the widget: one line break before every line, and the text cut
// to its last "maximum length" characters. Pure; main thread only, like the pane that owns it.
#pragma once

#include <QString>

class LogPaneText {
public:
    static constexpr int kDefaultMaxLength = 10000;

    const QString& text() const { return m_text; }
    int maxLength() const { return m_maxLength; }

    // Takes effect at the next append; a negative maximum counts as 0 (the next line empties the text).
    void setMaxLength(int maxLength);

    // Adds CR LF + the line, then keeps the last maxLength characters (never half a surrogate pair).
    void append(const QString& line);
    // Puts `line` in place of the last line (the text after the last CR LF), then cuts as append does:
    // a progress line that changes in place instead of one line per step.
    void replaceLast(const QString& line);
    void clear() { m_text.clear(); }

    // The text as a plain text view shows it: each line break (CR LF, or a lone CR or LF) is one "\n".
    static QString displayText(QStringView text);
    // How many characters of displayText(text) the first `dropped` characters of `text` account for,
    // when those are cut off the front (a cut between CR and LF leaves the LF as a line break of its own).
    static int displayLengthOfCut(QStringView text, int dropped);

private:
    QString m_text;
    int m_maxLength = kDefaultMaxLength;
};
