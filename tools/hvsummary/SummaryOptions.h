// The command line of hvsummary: [--json] [--format F] [--geodata DIR] FILE, or a service's log as hvtail names
// it ([-c BYTES] [--compress=WHEN] [--plain] HOST[:PORT] PATH, [--service-port PORT]
// ssh://[USER@]HOST[:SSHPORT]/PATH), or --help / --version. Pure; any thread.
#pragma once

#include "tools/hvtail/TailOptions.h"

#include <QString>
#include <QStringList>

struct SummaryOptions {
    static constexpr qint64 kDefaultBytes = 10000000;   // a service's tail: the last 10 MB

    bool json = false;
    bool help = false;
    bool version = false;
    QString geodata;     // empty: the client's data folder
    QString format;      // a format name or string; empty: detected
    QString file;        // a file ("-": standard input); empty when `source` is used
    bool fromService = false;
    TailOptions source;  // the service's log, as hvtail takes it
    QString error;

    static SummaryOptions parse(const QStringList& arguments);
    static QString usage();
};
