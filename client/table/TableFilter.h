// The table's filter: does a log line's row show the typed text in its path, size, host or agent,
// ignoring letter case? Built once per typed text and asked for every line. Any thread.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QLocale>
#include <QString>

class TableFilter
{
public:
    explicit TableFilter(const QString& text = {}, const QLocale& locale = QLocale());

    // An empty text lets every row through.
    bool isEmpty() const { return m_text.isEmpty(); }
    const QString& text() const { return m_text; }

    // `line` is one log line without its line break; the texts compared are the row's shown texts.
    bool matches(QByteArrayView line) const;

private:
    bool contains(QByteArrayView field) const;

    QString m_text;
    QLocale m_locale;
    // Lower-case ASCII form of the text; empty when the text holds other characters, which are compared
    // as decoded text instead.
    QByteArray m_ascii;
    // Lower-case ASCII that every line holding the text must hold (the text itself when it is ASCII,
    // else its longest ASCII run when no other character of it folds to ASCII); empty when unknown.
    // Path, host and agent are pieces of the line, so a line without it can only match through texts
    // the table makes: the size text and the "-" of a missing path.
    QByteArray m_lineMustHold;
    // False when no size text ("2 KB", "1.50 MB", "12 bytes", ...) can hold the text.
    bool m_sizeTextMayMatch = true;
    // True when the "-" shown for a missing path holds the text.
    bool m_dashMatches = false;
};
