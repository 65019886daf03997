// The log format chooser of the window (in place of the old "Apache 1.x/2.x Standard Logs" box): its
// first entry detects the format ("Caddy JSON (detectado)" once a log came), then the built-in
// formats, then "Cadena de formato…", which asks for an Apache, nginx or W3C format string; a string
// given stays in the list. The choice is what profiles keep (choiceKey / setChoice). The tool tip
// says which format reads the log and how many lines do not fit it. Main thread only.
#pragma once

#include "client/log/LogFormat.h"

#include <QComboBox>

#include <functional>

class LogIndex;

class LogFormatBox : public QComboBox
{
    Q_OBJECT
public:
    explicit LogFormatBox(QWidget* parent = nullptr);

    // Asks for a format string (the text shown first is the last one given); "" when cancelled.
    // Tests replace it; by default an input dialog.
    std::function<QString(QWidget* parent, const QString& current)> askFormatText;
    // Says why a format string was refused. By default a message box.
    std::function<void(QWidget* parent, const QString& text)> showError;

    // The chosen format: nullptr for "detect".
    LogFormatPtr choice() const;
    // What a profile keeps: "" (detect), a built-in's name or the format string.
    QString choiceKey() const;
    // Selects a profile's choice; a text that is no format selects "detect". Emits formatChosen
    // when the choice changed.
    void setChoice(const QString& key);

    // Shows the format `index` reads its lines with: the detected one in the first entry, and in
    // the tool tip, with the lines that do not fit.
    void showInUse(const LogIndex& index);

signals:
    // The person (or a profile) chose another format; nullptr: detect.
    void formatChosen(LogFormatPtr format);

private:
    void activatedAt(int row);
    int rowOfCustom(const QString& key);
    void select(int row);

    int m_shown = 0;               // the row of the choice in force
    QString m_lastText;            // the last format string given
    static constexpr int kAskRow = -2;
};
