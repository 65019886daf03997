// The event log pane: a read-only multi-line text box that shows the client's running report, one line
// per event, newest at the bottom, holding at most the last "maximum length" characters. Main thread only.
//
// The pane's text changes at once; the text box follows at most every kRefreshMs, so a transfer that logs
// a line per chunk does not lay out and paint the box thousands of times a second.
#pragma once

#include "client/controls/LogPaneText.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

class QPlainTextEdit;

class logWnd : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRefreshMs = 40;

    explicit logWnd(QWidget* parent = nullptr);

    // Appends CR LF + the line, cuts the text to its last maximum-length characters, and shows the end.
    void LogPRT(const QString& sLogData);
    // Takes effect at the next LogPRT; the text already shown is not shortened.
    void SetMaxLength(int sMaxLength);
    // The same under the control's published name, spelt as published.
    void SetMaxLenght(int sMaxLength) { SetMaxLength(sMaxLength); }
    // Puts the line in place of the last one (a progress line updated in place).
    void LogReplaceLast(const QString& sLogData);
    void LogCLS();

    // The pane's text as held (line breaks are CR LF), and the text box that shows it.
    const QString& Text() const { return m_text.text(); }
    int MaxLength() const { return m_text.maxLength(); }
    QPlainTextEdit* textBox() const { return m_log; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void showText();

    LogPaneText m_text;
    QPlainTextEdit* m_log;
    QString m_shown;             // the pane's text as the box shows it now
    qsizetype m_addedSince = 0;  // characters appended since then, including those cut off again
    bool m_rewrite = false;      // the shown end changed: the next refresh sets the whole text
    QTimer m_refresh;
    QElapsedTimer m_sinceShown;
};
