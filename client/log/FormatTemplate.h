// A line layout written as a web server's format string: Apache's LogFormat ("%h %l %u %t \"%r\" %>s
// %b") or nginx's log_format ("$remote_addr - $remote_user [$time_local] \"$request\" ..."), made into
// literal texts and fields, and matched against a line. Pure; any thread.
#pragma once

#include "client/log/DecodeLogLine.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <vector>

// What a field of a format holds.
enum class LogRole : quint8 {
    Other,      // kept apart, shown nowhere
    Ident,      // Apache's %l (identd), "-" in practice
    Host,
    User,
    Time,
    Request,    // "GET /path HTTP/1.1"
    Method,
    Path,       // with the query when the format writes it right after
    Query,
    Protocol,
    Status,
    Size,
    Referrer,
    Agent,
    Site,
};

// An nginx log_format as a configuration file writes it ("log_format main '$remote_addr ' '...';"),
// made the plain format: the quoted pieces joined.
QByteArray UnquoteNginxFormat(QByteArrayView text);

// Method, path and protocol of a request line ("GET /p?q HTTP/1.1") into `fields`; false when it does
// not start with a method word ("-", garbage).
bool SplitRequest(QByteArrayView request, LogLineFields& fields);

// The role of an nginx variable name ("remote_addr" -> Host), Other when it is none of ours.
LogRole NginxVariableRole(QByteArrayView name);

class FormatTemplate
{
public:
    struct Item {
        QByteArray literal;           // a literal text; empty for a field
        LogRole role = LogRole::Other;
        bool field = false;
        bool quoted = false;          // between double quotes: ends at the first unescaped quote
    };

    // From an Apache LogFormat string (%-directives) or an nginx log_format string ($variables, also in
    // the quoted pieces a configuration file writes: '$remote_addr - ' '"$request"'). An empty result
    // with `error` set when it holds no field or a directive that is cut.
    static FormatTemplate fromApache(QByteArrayView format, QString* error = nullptr);
    static FormatTemplate fromNginx(QByteArrayView format, QString* error = nullptr);

    bool isEmpty() const { return m_items.empty(); }
    const std::vector<Item>& items() const { return m_items; }

    // Fills the fields of `line` (views into it); false when the line does not have the layout.
    // `strict` also asks what a line of a real log of this layout has: a host, a three-digit status,
    // a byte count of digits or "-", a time that reads, a request with a method, "-" for Apache's %l.
    bool match(QByteArrayView line, LogLineFields& fields, bool strict = false) const;

private:
    void addLiteral(QByteArrayView text);
    void addField(LogRole role);
    void finish();

    std::vector<Item> m_items;
};
