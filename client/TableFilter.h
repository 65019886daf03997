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
    bool sizeTextMayMatch() const { return m_sizeTextMayMatch; }

    QString m_text;
    QLocale m_locale;
    // Lower-case ASCII form of the text; empty when the text holds other characters, which are compared
    // as decoded text instead (slower, and rare).
    QByteArray m_ascii;
    // False when the text holds a character no formatted size ("2 KB", "1,50 MB", "12 bytes") has, so
    // the size text need not be formatted to know it does not match.
    bool m_sizeTextMayMatch = true;
};
