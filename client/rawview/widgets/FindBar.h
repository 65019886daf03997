// The raw view's find bar: a text field with "Anterior" / "Siguiente", shown by Ctrl+F under the text.
// Enter finds the next match, Shift+Enter the previous one, Escape closes the bar. It only asks;
// RawLogView searches and reports back. Main thread only.
#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;

class FindBar : public QWidget {
    Q_OBJECT
public:
    explicit FindBar(QWidget* parent = nullptr);

    QString text() const;
    QLineEdit* field() const { return m_field; }
    // Opens the bar with the field focused and its text selected.
    void open();
    // The outcome of the last search: a note (empty when the match needed none), and whether the text
    // was found at all, which tints the field.
    void showResult(bool found, const QString& note);
    QString note() const;
    // A long search is under way: how far, in thousandths.
    void showProgress(int permille);

signals:
    void findNext();
    void findPrevious();
    // The text was edited: look again from where the last match began.
    void findAgain();
    void closed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit* m_field;
    QLabel* m_note;
};
