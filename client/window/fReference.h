// The user reference (reference.txt) in a window of the client itself: read-only text with a find
// field, so help works on a desktop without an external editor or xdg-open. fMain keeps one and
// brings it to the front on every F1. Main thread only.
#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPlainTextEdit;

class fReference : public QDialog {
    Q_OBJECT
public:
    explicit fReference(QWidget* parent = nullptr);

    // Reads the file (UTF-8); false, and the text unchanged, when it cannot be read.
    bool load(const QString& path);
    // Selects the next match of `text` after the cursor, from the top again at the end, ignoring case.
    bool findNext(const QString& text);

    QPlainTextEdit* text() const { return m_text; }
    QLineEdit* findField() const { return m_find; }

private:
    QPlainTextEdit* m_text;
    QLineEdit* m_find;
    QLabel* m_notFound;
};
