// The table's filter: does a log line's row show the typed text in one of its cells, ignoring letter
// case? Words of the form "estado:404", "estado:5xx", "metodo:POST" (or "método:"), "servidor:web1"
// are field terms instead: the row's status, method or server must begin with the value, an "x"
// standing for any digit in a status, and values separated by commas are alternatives. Every term and the rest of the text must match.
// Built once per typed text and asked for every line. Any thread.
#pragma once

#include "client/log/LogFormat.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QLocale>
#include <QString>

#include <vector>

class TableFilter
{
public:
    // Lines are read through `format` (combined when none).
    explicit TableFilter(const QString& text = {}, const QLocale& locale = QLocale(), LogFormatPtr format = nullptr);

    // An empty text lets every row through.
    bool isEmpty() const { return m_text.isEmpty(); }
    const QString& text() const { return m_text; }
    const QLocale& locale() const { return m_locale; }
    // The text without its field terms.
    const QString& plainText() const { return m_plain; }

    // `line` is one log line without its line break; the texts compared are the row's shown texts.
    // `server`: the name of the server the line came from (empty when the log has one server).
    bool matches(QByteArrayView line, QByteArrayView server = {}) const;

    // True when every row this filter lets through, `wider` lets through too, so that this filter
    // need only look at the rows of `wider`: a plain text that grew.
    bool narrows(const TableFilter& wider) const;

private:
    enum class Field { Status, Method, Server };
    struct FieldTerm {
        Field field = Field::Status;
        std::vector<QByteArray> values;   // alternatives, upper case
    };

    bool contains(QByteArrayView field) const;
    bool plainMatches(QByteArrayView line) const;
    bool termsMatch(QByteArrayView line, QByteArrayView server) const;
    LogLineFields locate(QByteArrayView line) const { return m_format->locate(line); }

    QString m_text;
    QString m_plain;
    std::vector<FieldTerm> m_terms;
    // True when the plain text may be part of a shown time ("06/05/2006 10:00:00").
    bool m_timeMayMatch = false;
    QLocale m_locale;
    LogFormatPtr m_format;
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
