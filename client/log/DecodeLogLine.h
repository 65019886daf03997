// The access-log line decoder: pulls request path, size text, host and user agent out of one line of a
// combined-format log by searching for fixed markers. Pure functions on byte strings; any thread.
#pragma once

#include "client/log/FormatBytes.h"   // the size text of element 1

#include <QByteArray>
#include <QByteArrayView>
#include <QLocale>

#include <array>

// 0 request path, 1 size text, 2 host, 3 user agent; each empty when not found.
using DecodedLine = std::array<QByteArray, 4>;

enum DecodedField { FieldPath = 0, FieldSize = 1, FieldHost = 2, FieldAgent = 3 };

// Where the fields lie in one line: views into `Data`, empty when not found. `sizeField` is the
// byte-count field as written (digits, "-", ...), before it becomes a size text. The request is the
// first quoted field after the time: its first word is the method (any method), the text up to
// " HTTP/" the path; the status is the field after the request's closing quote when it is digits.
struct LogLineFields {
    QByteArrayView path;
    QByteArrayView sizeField;
    QByteArrayView host;
    QByteArrayView agent;
    QByteArrayView method;   // "GET", "POST", "HEAD", ...
    QByteArrayView time;     // inside the brackets: "06/May/2006:10:00:00 +0200"
    QByteArrayView status;   // "200", "404", ...
    // Filled by the format layer (LogFormat::locateAll); LocateLogFields leaves them empty.
    QByteArrayView referrer;
    QByteArrayView user;     // the authenticated user ("-" as written when none)
    QByteArrayView protocol; // "HTTP/1.1", ...
    QByteArrayView site;     // the virtual host or server name, when the format has one
    // False when the line does not have the format's layout (LogFormat::locate): then every field is
    // empty but `path`, which holds the whole line, so the line is still shown and found.
    bool fits = true;
    // Texts a format had to rewrite (JSON escapes, W3C's "+" for a blank): the views above that are
    // not pieces of the line point into it. Copies of the struct share it, so views stay valid.
    QByteArray owned;
};

// The decoder without copies: the table sorts and filters a whole log through these views.
LogLineFields LocateLogFields(QByteArrayView Data);
// The host alone (the `host` of LocateLogFields), for passes over a whole log that need nothing else:
// the first field of the line, whatever the two fields between it and the time hold (an identity, a
// user name or "-").
QByteArrayView LocateLogHost(QByteArrayView Data);

// Element 1 of a decoded line from the byte-count field: FormatBytes of its value when numeric, the
// field unchanged otherwise.
QByteArray SizeText(QByteArrayView sizeField, const QLocale& locale = QLocale());

// `Data` is one line without its line break. The size text uses the locale's decimal separator.
DecodedLine DecodeLogLine(QByteArrayView Data, const QLocale& locale = QLocale());

// A byte-count field as a number: optional sign, digits, optional decimal part with the locale's
// separator. Returns false for anything else ("-", "", "12a").
bool parseByteCount(QByteArrayView text, const QLocale& locale, double* value);
