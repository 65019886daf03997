// The event log pane: a read-only multi-line text box that shows the client's running report, one line
// per event, newest at the bottom, holding at most the last "maximum length" characters. Main thread only.
#pragma once

#include "client/controls/LogPaneText.h"

#include <QWidget>

class QPlainTextEdit;

class logWnd : public QWidget {
    Q_OBJECT
public:
    explicit logWnd(QWidget* parent = nullptr);

    // Appends CR LF + the line, cuts the text to its last maximum-length characters, and shows the end.
    void LogPRT(const QString& sLogData);
    // Takes effect at the next LogPRT; the text already shown is not shortened.
    void SetMaxLenght(int sMaxLength);
    void LogCLS();

    // The pane's text as held (line breaks are CR LF), and the text box that shows it.
    const QString& Text() const { return m_text.text(); }
    int MaxLength() const { return m_text.maxLength(); }
    QPlainTextEdit* textBox() const { return m_log; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    LogPaneText m_text;
    QPlainTextEdit* m_log;
};
