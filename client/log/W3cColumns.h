// The columns of a W3C extended log (IIS and others), as its "#Fields:" directive names them
// ("#Fields: date time c-ip cs-method cs-uri-stem sc-status ..."), and the reading of one of its
// lines: fields separated by one blank, "-" for none, "+" for a blank inside the agent, referrer and
// user, date and time in UTC. Pure; any thread.
#pragma once

#include "client/log/DecodeLogLine.h"

#include <QByteArray>
#include <QByteArrayView>

#include <vector>

class W3cColumns
{
public:
    // From the directive line (with or without its "#Fields:"); empty when it names no column.
    static W3cColumns fromFieldsLine(QByteArrayView line);
    // The first line of `text` that begins with "#Fields:", or an empty view.
    static QByteArrayView findFieldsLine(QByteArrayView text);

    bool isEmpty() const { return m_columns.empty(); }
    // The directive as written back: "#Fields: date time ...".
    QByteArray fieldsLine() const;

    // Fills `fields` (the owned text of `fields` holds what had to be rewritten). A directive or
    // comment line ("#...") fits with every field empty; another line fits when it has as many
    // columns as the directive names.
    bool match(QByteArrayView line, LogLineFields& fields) const;

private:
    enum class Column : quint8 {
        Other, Date, Time, Host, User, Method, Stem, Query, Uri, Protocol, Status, Size, Agent, Referrer, Site, SiteName
    };
    std::vector<Column> m_columns;
    std::vector<QByteArray> m_names;
};
