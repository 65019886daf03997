// The command line of hvtail: [-c BYTES] [-f] [--raw] HOST[:PORT] PATH, or --help. Pure; any thread.
#pragma once

#include <QString>
#include <QStringList>

struct TailOptions {
    static constexpr qint64 kDefaultBytes = 2000;

    qint64 bytes = kDefaultBytes;
    bool follow = false;
    bool help = false;
    bool raw = false;  // --raw: lines unchanged even on a terminal
    // Control and bidirectional characters shown as escapes (set by the program: output is a
    // terminal and not --raw).
    bool escapeControls = false;
    QString host;  // as given: "host" or "host:port"
    QString path;
    QString error;  // not empty: the arguments are wrong, and why

    // The arguments without the program name.
    static TailOptions parse(const QStringList& arguments);
    static QString usage();
};
