// A log format: where time, host, user, method, path, protocol, status, size, referrer, agent and
// site are in a line. The built-in ones (the names below) and any format string in Apache LogFormat
// or nginx log_format syntax, a JSON log_format of nginx, or a W3C "#Fields:" line. Immutable and
// shared (LogFormatPtr); every consumer (the index, the table, its filter, sort and CSV, the diagram,
// hvdecode, hvdiagram) reads lines through one. Any thread.
//
// The combined format is the decoder of old (LocateLogFields) unchanged, mends included; the others
// read a line whole, and a line that does not have their layout is "unfit": shown raw (its whole text
// as the path, every other field empty) and counted by the index.
#pragma once

#include "client/log/DecodeLogLine.h"
#include "client/log/FormatTemplate.h"
#include "client/log/JsonFields.h"
#include "client/log/W3cColumns.h"

#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class LogFormat;
using LogFormatPtr = std::shared_ptr<const LogFormat>;

class LogFormat
{
public:
    enum class Kind { Combined, Template, Json, W3c };

    // The built-in names, in the order detection prefers them on a tie: combined, common,
    // vhost_combined, nginx_main, traefik, lighttpd, caddy, nginx_json, w3c.
    static QStringList builtInNames();
    static LogFormatPtr combined();
    // A built-in by name (nullptr for another name). "w3c" has no columns until they come from a
    // log's "#Fields:" line (withColumnsFrom).
    static LogFormatPtr builtIn(QStringView name);
    // A built-in name, or a format string: "#Fields: ..." (W3C), one with $variables (nginx; a JSON
    // object of them is an nginx JSON format), one with %-directives (Apache). nullptr with `error`
    // (Spanish, for the person who typed it) when it is none of these.
    static LogFormatPtr fromText(const QString& text, QString* error = nullptr);
    // A W3C format with the columns of a "#Fields:" line.
    static LogFormatPtr w3c(QByteArrayView fieldsLine);

    Kind kind() const { return m_kind; }
    // What a profile stores: the built-in's name or the format string.
    const QString& key() const { return m_key; }
    // The Spanish name shown in the window ("Combinado (Apache, nginx)", "Cadena: %h %l ...").
    const QString& title() const { return m_title; }
    bool isBuiltIn() const { return m_builtIn; }
    // A W3C format still waiting for its columns.
    bool needsColumns() const { return m_kind == Kind::W3c && m_w3c.isEmpty(); }
    // The same format with the columns of the first "#Fields:" line of `text` (itself when it has
    // columns or `text` has none).
    LogFormatPtr withColumnsFrom(QByteArrayView text) const;

    // True when every field is a piece of the line as written (no escapes or "+" read), so a text
    // that is in no piece of the line is in no field.
    bool fieldsArePieces() const { return m_kind == Kind::Combined || m_kind == Kind::Template; }

    // The main fields (path, size, host, agent, method, time, status); other formats fill the rest
    // too. For combined this is LocateLogFields.
    LogLineFields locate(QByteArrayView line) const;
    // Every field: for combined also referrer, user and protocol.
    LogLineFields locateAll(QByteArrayView line) const;
    // Whether a line of a log of this format would read so: its layout, and what a real line has
    // (a host, a status of three digits, a time that reads, ...). Detection counts these.
    bool explains(QByteArrayView line) const;

private:
    LogFormat() = default;
    bool read(QByteArrayView line, LogLineFields& fields, bool strict) const;
    bool readJson(QByteArrayView line, LogLineFields& fields, bool strict) const;

    Kind m_kind = Kind::Combined;
    QString m_key;
    QString m_title;
    bool m_builtIn = false;
    FormatTemplate m_template;
    std::shared_ptr<const JsonFields> m_json;
    std::vector<LogRole> m_jsonRoles;   // per JSON path: its role (earlier paths win)
    W3cColumns m_w3c;
};
