// The command line of hvtail: [-c BYTES] [-f] [--raw] [--compress=WHEN] [--plain] [--service-port PORT]
// [--format NAME|STRING] and either HOST[:PORT] PATH (two arguments, the first without a path) or one
// or more SOURCEs ([NAME=]HOST[:PORT]:PATH, [NAME=]ssh://[USER@]HOST[:SSHPORT]/PATH); or --help /
// --version. Pure; any thread.
#pragma once

#include "client/connection/ServiceAddress.h"

#include <QList>
#include <QString>
#include <QStringList>

struct TailOptions {
    static constexpr qint64 kDefaultBytes = 2000;

    qint64 bytes = kDefaultBytes;
    bool follow = false;
    bool help = false;
    bool raw = false;  // --raw: lines unchanged even on a terminal
    // --cut-line: a tail that begins inside a line prints that cut line too (as tail -c does); by
    // default it is left out, so every line printed is whole.
    bool cutLine = false;
    // Control and bidirectional characters shown as escapes (set by the program: output is a
    // terminal and not --raw).
    bool escapeControls = false;
    // Ask the service for compressed transfers: "auto" asks unless HOST is this machine.
    enum class Compress { Auto, On, Off } compress = Compress::Auto;
    bool plain = false;  // speak only the plain messages (to compare, or for a service that misbehaves)
    bool version = false;
    QString host;  // as given: "host" or "host:port", or "ssh://[user@]host[:sshport]" without the path
    QString path;
    // Every source; with one, `host` and `path` are its own. Empty in the HOST PATH form.
    QList<ServiceAddress> sources;
    // --format: how the lines' times are read when first tails of several sources are merged; empty:
    // detected from each source's first tail.
    QString format;
    // Set per source by the merging of several: its name on its notes and errors.
    QString label;
    // Set per source by the merging of several: with -f, a source not reached at the start is tried
    // again like one that dropped, while the others go on.
    bool retryUnreached = false;
    int servicePort = 5998;  // the service's port behind an ssh:// address
    // How long to wait without progress from the service (no option: tests shorten it).
    int stallMs = 30000;
    QString error;  // not empty: the arguments are wrong, and why

    // The arguments without the program name.
    static TailOptions parse(const QStringList& arguments);
    static QString usage();
};
