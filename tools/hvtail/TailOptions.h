// The command line of hvtail: [-c BYTES] [-f] HOST[:PORT] PATH, or --help. Pure; any thread.
#pragma once

#include <QString>
#include <QStringList>

struct TailOptions {
    static constexpr qint64 kDefaultBytes = 2000;

    qint64 bytes = kDefaultBytes;
    bool follow = false;
    bool help = false;
    QString host;  // as given: "host" or "host:port"
    QString path;
    QString error;  // not empty: the arguments are wrong, and why

    // The arguments without the program name.
    static TailOptions parse(const QStringList& arguments);
    static QString usage();
};
