/*
 * Turns the arguments into a TailOptions and holds the help text. One pass separates options from
 * positional arguments; after it the format is checked, and the number and shape of the positional
 * arguments decide between the HOST PATH form and a list of sources. Parsing stops at the first
 * error, or at a help or version option, so a caller has to look at `error`, `help` and `version`
 * before it relies on the other fields, which may be only partly filled.
 */
#include "tools/hvtail/TailOptions.h"

#include "client/connection/ClientConnection.h"
#include "client/connection/SshTunnel.h"
#include "client/log/LogFormat.h"

namespace {

constexpr qint64 kMaxBytes = 2147483647;  // the largest tail length the service takes

bool parseBytes(const QString& text, qint64& bytes)
{
    // The limit has ten digits, so longer text is refused before conversion and toLongLong cannot
    // overflow. Leading zeros count too: eleven digits are refused even when their value is small.
    if (text.isEmpty() || text.size() > 10)
        return false;
    // Only the digits 0 to 9 pass, which keeps out signs and spaces that toLongLong might accept.
    for (const QChar c : text)
        if (c < '0' || c > '9')
            return false;
    // Written before the range check: "2147483648" leaves that value in `bytes` although the
    // result is false.
    bytes = text.toLongLong();
    return bytes <= kMaxBytes;
}

}  // namespace

TailOptions TailOptions::parse(const QStringList& arguments)
{
    TailOptions o;
    QStringList positional;
    bool optionsEnded = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        // Options and positional arguments may be mixed in any order. A lone "-" is positional,
        // and after "--" everything is, which is how a path starting with '-' can be given.
        if (optionsEnded || a == "-" || !a.startsWith('-')) {
            positional << a;
        } else if (a == "--") {
            optionsEnded = true;
        } else if (a == "-h" || a == "--help") {
            // Returns at once, so later arguments are not checked: "-h --bogus" asks for help,
            // while "--bogus -h" is an error.
            o.help = true;
            return o;
        } else if (a == "--version") {
            o.version = true;
            return o;
        } else if (a == "-f" || a == "--follow") {
            o.follow = true;
        } else if (a == "--raw") {
            o.raw = true;
        } else if (a == "--cut-line") {
            o.cutLine = true;
        } else if (a == "--service-port" || a.startsWith("--service-port=")) {
            QString value;
            if (a == "--service-port") {
                // The next argument is taken as the value whatever it looks like: in
                // "--service-port -f" the "-f" is consumed here and then refused as a port.
                if (++i >= arguments.size()) {
                    o.error = "option --service-port needs a port";
                    return o;
                }
                value = arguments[i];
            } else {
                // 15 is the length of "--service-port=".
                value = a.mid(15);
            }
            qint64 port = 0;
            // parseBytes serves here as a strict digit reader; the range test after it also makes
            // the later cast to int lossless.
            if (!parseBytes(value, port) || port < 1 || port > 65535) {
                o.error = QString("not a port from 1 to 65535: '%1'").arg(value);
                return o;
            }
            o.servicePort = int(port);
        } else if (a == "--format" || a.startsWith("--format=")) {
            if (a == "--format") {
                if (++i >= arguments.size()) {
                    o.error = "option --format needs a name or a format string";
                    return o;
                }
                o.format = arguments[i];
            } else {
                o.format = a.mid(9);
            }
            // An empty format elsewhere means that none was given, so "--format=" has to be
            // refused here or it would pass unnoticed as detection.
            if (o.format.isEmpty()) {
                o.error = "option --format needs a name or a format string";
                return o;
            }
        } else if (a == "--plain") {
            o.plain = true;
        } else if (a.startsWith("--compress=")) {
            const QString when = a.mid(11);
            if (when == "auto")
                o.compress = Compress::Auto;
            else if (when == "on")
                o.compress = Compress::On;
            else if (when == "off")
                o.compress = Compress::Off;
            else {
                o.error = QString("--compress takes auto, on or off, not '%1'").arg(when);
                return o;
            }
        } else if (a == "-c" || a.startsWith("-c") || a.startsWith("--bytes=")) {
            // Three spellings arrive here: "-c 500", "-c500" and "--bytes=500". "--bytes" without
            // "=" does not, and ends as an unknown option.
            QString value;
            if (a == "-c") {
                if (++i >= arguments.size()) {
                    o.error = "option -c needs a number of bytes";
                    return o;
                }
                value = arguments[i];
            } else {
                value = a.startsWith("--bytes=") ? a.mid(8) : a.mid(2);
            }
            // Zero is accepted. When the option is repeated, the last value stands.
            if (!parseBytes(value, o.bytes)) {
                o.error = QString("not a number of bytes from 0 to %1: '%2'").arg(kMaxBytes).arg(value);
                return o;
            }
        } else {
            o.error = QString("unknown option '%1'").arg(a);
            return o;
        }
    }
    // Checked after the loop, so only the last --format given counts. The parsed result is dropped
    // and the text kept; MultiTail parses it again for its merge.
    if (!o.format.isEmpty()) {
        QString why;
        if (!LogFormat::fromText(o.format, &why)) {
            o.error = QString("unknown format '%1': %2").arg(o.format, why);
            return o;
        }
    }
    // Two arguments of which the first names no log are HOST and PATH, as before several sources.
    const auto namesALog = [](const QString& a) {
        return SshTunnel::isSshAddress(a) ? a.trimmed().indexOf('/', 6) >= 0 : a.contains(QLatin1String(":/"));
    };
    if (positional.isEmpty() || (positional.size() == 1 && !namesALog(positional[0]))) {
        // value(0) gives an empty string when there are no positional arguments, where operator[]
        // would be out of range.
        o.error = SshTunnel::isSshAddress(positional.value(0)) ? "the log path is empty" : "HOST and PATH are needed";
        return o;
    }
    // A single argument that gets here names a log, and three or more are read as sources whatever
    // they look like. With exactly two, the first alone decides: "web1 /var/log/a" is HOST and
    // PATH, "web1:/a web2:/b" is two sources.
    if (positional.size() != 2 || namesALog(positional[0])) {
        for (const QString& text : positional) {
            QString why;
            const std::optional<ServiceAddress> source = ServiceAddress::parse(text, &why);
            if (!source) {
                o.error = QString("not a SOURCE [NAME=]HOST[:PORT]:PATH or [NAME=]ssh://[USER@]HOST[:SSHPORT]/PATH "
                                  "(%1): '%2'")
                              .arg(why, text);
                return o;
            }
            o.sources << *source;
        }
        // The list cannot be empty here, because an empty `positional` has already returned.
        o.host = o.sources.first().host();
        o.path = o.sources.first().path();
        return o;
    }
    o.host = positional[0];
    o.path = positional[1];
    QString sshWhy;
    // The address is only checked in both branches; `host` keeps the text as it was given.
    if (SshTunnel::isSshAddress(o.host)) {
        if (!SshTunnel::parse(o.host, sshWhy))
            o.error = QString("not an ssh://[user@]host[:sshport] address (%1): '%2'").arg(sshWhy, o.host);
    } else if (!ClientConnection::parseHostField(o.host)) {
        o.error = QString("not a host or host:port, nor an IPv6 address or [IPv6]:port (port 1 to 65535): '%1'")
                      .arg(o.host);
    }
    // A wrong host is reported ahead of a wrong path, since `error` holds one message.
    if (!o.error.isEmpty())
        return o;
    if (o.path.isEmpty())
        o.error = "the log path is empty";
    else if (o.path.contains(';'))
        // The configuration message ends a value at ";": the service would look for another file.
        o.error = QString("a log path with ';' cannot be asked for: '%1'").arg(o.path);
    return o;
}

QString TailOptions::usage()
{
    // The numbers in this text are written by hand: 2000 repeats kDefaultBytes, 5998 the default
    // of `servicePort`, and the pauses of 1 s and 30 s HvTail's retry constants. Change them
    // together.
    return QStringLiteral(
        "Usage: hvtail [OPTION]... HOST[:PORT] PATH\n"
        "       hvtail [OPTION]... SOURCE...\n"
        "  SOURCE is [NAME=]HOST[:PORT]:PATH or [NAME=]ssh://[USER@]HOST[:SSHPORT]/PATH\n"
        "Prints the last lines of the log file PATH on the machine HOST, as its Halvoran log service\n"
        "(halvoran, port 5998 unless PORT is given) serves it. Lines end with LF. An IPv6 HOST is\n"
        "written alone (::1) or, with a port, in brackets ([::1]:6000).\n"
        "Two arguments of which the first names no log (no \":/\", or ssh:// without a path) are HOST\n"
        "and PATH; otherwise every argument is a SOURCE, whose PATH is absolute.\n"
        "With several SOURCEs, every line starts with its source's NAME and a tab (NAME is letters,\n"
        "digits, '.', '-' and '_'; without one, the address as written before the path, such as\n"
        "web1 or web1:6000). Their first tails are merged by the lines' times (a line without one\n"
        "stays after the line before it); later lines are printed as they come, each line whole.\n"
        "A source that cannot be reached or drops is reported and, with -f, tried again while the\n"
        "others go on. One SOURCE prints its lines as they are, without a name.\n"
        "With ssh://, the system's ssh client (keys or agent; it never asks for a password) forwards\n"
        "the connection to the service on HOST's own 127.0.0.1, so nothing crosses the network in\n"
        "clear; ssh's message is shown when it fails. HALVORAN_SSH_OPTIONS adds options for ssh\n"
        "(such as \"-i ~/.ssh/logs_key\"), split into words like a shell does, but never run by one.\n"
        "Every option applies to every source.\n"
        "\n"
        "  -c BYTES, --bytes=BYTES  how much of the log's end to fetch (default 2000); when the log\n"
        "                           is longer, the first line the bytes cut is left out\n"
        "  -f, --follow             keep watching: print every new line as the log grows, however\n"
        "                           fast (BYTES bounds only the first tail; an older service sends\n"
        "                           at most BYTES per change); when the log was replaced or cut,\n"
        "                           print its new tail whole after a note on standard error;\n"
        "                           reconnect after a lost connection (pauses of 1 s, doubling up\n"
        "                           to 30 s)\n"
        "      --raw                write the log's bytes unchanged; without it, when standard output\n"
        "                           is a terminal, control characters (but TAB) and bidirectional\n"
        "                           controls are written as escapes such as \\x1b and \\u202e, so a\n"
        "                           visitor's bytes in the log cannot drive the terminal or reorder\n"
        "                           its text (a pipe or file always gets the bytes unchanged)\n"
        "      --cut-line           print that cut first line too, from where the bytes begin (as\n"
        "                           tail -c does)\n"
        "      --format NAME|STRING how to read the lines' times when merging several sources:\n"
        "                           combined, common, vhost_combined, nginx_main, traefik, lighttpd,\n"
        "                           caddy, nginx_json, w3c, or an Apache LogFormat or nginx\n"
        "                           log_format string (default: detected from each first tail)\n"
        "      --service-port PORT  the service's port on HOST behind ssh:// (default 5998)\n"
        "  --compress=WHEN          auto (default), on or off: ask the service to compress what it\n"
        "                           sends; auto asks unless HOST is this machine\n"
        "  --plain                  use only the plain protocol, as clients before windowed\n"
        "                           transfers did (slower over a network)\n"
        "  -h, --help               show this help\n"
        "      --version            show the version\n"
        "\n"
        "Ctrl-C ends it (it says goodbye to the services first). Notes and errors go to standard\n"
        "error. Exit status: 0 done (also after Ctrl-C or when the output is closed), 1 a service\n"
        "could not be reached, refused PATH or closed the connection first (with several sources:\n"
        "any of them, once all have ended), 2 wrong usage.\n");
}
