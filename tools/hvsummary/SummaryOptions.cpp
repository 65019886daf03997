/*
 * Turns hvsummary's arguments into a SummaryOptions value. One pass takes the options that belong
 * to hvsummary and copies the ones about a service's log, together with the operands, into a
 * second list. The number and form of the operands then decide between a local file and a
 * service's log, and only for the latter is the second list handed to TailOptions::parse. Faults
 * come back as text in the error field and nothing is printed here.
 */
#include "tools/hvsummary/SummaryOptions.h"

#include <algorithm>

// Stops at the first fault and returns what was gathered so far, so "--help --bogus" sets both
// help and error, while "--bogus --help" sets only error.
SummaryOptions SummaryOptions::parse(const QStringList& arguments)
{
    SummaryOptions o;
    QStringList rest;      // what hvtail's parser reads
    QStringList operands;
    // Remembers that an option meant only for a service's log was seen. It can be refused only
    // after the loop, when the operands are known.
    bool tailOption = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        if (a == QLatin1String("--json")) {
            o.json = true;
        } else if (a == QLatin1String("-h") || a == QLatin1String("--help")) {
            o.help = true;
        } else if (a == QLatin1String("--version")) {
            o.version = true;
        } else if (a == QLatin1String("--geodata") || a.startsWith(QLatin1String("--geodata="))) {
            if (a.contains(QLatin1Char('='))) {
                // Takes everything after the first equals sign, so "--geodata=/a=b" gives "/a=b".
                // An empty value is the same as leaving the option out.
                o.geodata = a.section(QLatin1Char('='), 1);
            } else if (i + 1 < arguments.size()) {
                o.geodata = arguments[++i];
            } else {
                o.error = QStringLiteral("--geodata needs a folder");
                return o;
            }
        } else if (a == QLatin1String("--format") || a.startsWith(QLatin1String("--format="))) {
            if (a.contains(QLatin1Char('='))) {
                o.format = a.section(QLatin1Char('='), 1);
            } else if (i + 1 < arguments.size()) {
                o.format = arguments[++i];
            } else {
                o.error = QStringLiteral("--format needs a name or a format string");
                return o;
            }
            // An empty format means "detect it" to the reader of these options, so an empty value
            // given on purpose is refused instead of being silently treated as detection.
            if (o.format.isEmpty()) {
                o.error = QStringLiteral("--format needs a name or a format string");
                return o;
            }
        } else if (a == QLatin1String("-f") || a == QLatin1String("--follow") || a == QLatin1String("--raw")) {
            o.error = QStringLiteral("unknown option %1").arg(a);
            return o;
        } else if (a == QLatin1String("-c") || a == QLatin1String("--service-port")) {
            // The value moves along with its option, so in "-c 500 HOST PATH" the 500 is not
            // counted as an operand. An option at the very end is passed on without a value and
            // left to TailOptions::parse to judge.
            tailOption = true;
            rest << a;
            if (i + 1 < arguments.size())
                rest << arguments[++i];
        } else if (a.startsWith(QLatin1String("-c")) || a.startsWith(QLatin1String("--bytes="))
                   || a.startsWith(QLatin1String("--compress=")) || a == QLatin1String("--plain")
                   || a.startsWith(QLatin1String("--service-port="))) {
            tailOption = true;
            rest << a;
        } else if (a.startsWith(QLatin1Char('-')) && a != QLatin1String("-")) {
            // A lone "-" does not come here: it is the operand for standard input.
            o.error = QStringLiteral("unknown option %1").arg(a);
            return o;
        } else {
            // Operands go into both lists: this one to count them, the other so that
            // TailOptions::parse sees them in their place among the options.
            operands << a;
            rest << a;
        }
    }
    // Has to come before the operands are counted, or "--help" alone would be answered with a
    // complaint about a missing log.
    if (o.help || o.version)
        return o;
    const bool ssh = operands.size() == 1 && operands[0].startsWith(QLatin1String("ssh://"));
    if (operands.size() == 1 && !ssh) {
        if (tailOption) {
            o.error = QStringLiteral("-c, --compress, --plain and --service-port are for a service's log, not a file");
            return o;
        }
        o.file = operands[0];
        return o;
    }
    if (operands.isEmpty() || operands.size() > 2) {
        o.error = operands.isEmpty() ? QStringLiteral("a log FILE, HOST PATH or ssh://HOST/PATH is needed")
                                     : QStringLiteral("too many operands");
        return o;
    }
    // A service's log: hvtail's own reading of the same words, with a larger default tail.
    o.fromService = true;
    // The default size is added only if the user gave none in any of the three spellings: "-c
    // 500", "-c500" or "--bytes=500". The number is prepended first and "-c" second, so HOST PATH
    // becomes "-c 10000000 HOST PATH". "--compress=on" starts with two dashes and is not mistaken
    // for a size.
    if (!rest.contains(QLatin1String("-c")) && !std::any_of(rest.begin(), rest.end(), [](const QString& a) {
            return (a.startsWith(QLatin1String("-c")) && a.size() > 2) || a.startsWith(QLatin1String("--bytes="));
        }))
        rest.prepend(QString::number(kDefaultBytes)), rest.prepend(QStringLiteral("-c"));
    o.source = TailOptions::parse(rest);
    // Copied up so that callers find every fault in one field, whichever parser noticed it.
    o.error = o.source.error;
    return o;
}

// The default of 10000000 bytes is written out in the text and has to be changed together with
// kDefaultBytes.
QString SummaryOptions::usage()
{
    return QStringLiteral(
        "Usage: hvsummary [--json] [--format F] [--geodata DIR] FILE\n"
        "       hvsummary [--json] [--format F] [--geodata DIR] [-c BYTES] [--compress=WHEN] [--plain]\n"
        "                 HOST[:PORT] PATH\n"
        "       hvsummary [--json] [--format F] [--geodata DIR] [-c BYTES] [--compress=WHEN] [--plain]\n"
        "                 [--service-port PORT] ssh://[USER@]HOST[:SSHPORT]/PATH\n"
        "Prints the summary of an access log: requests, distinct visitors, bytes sent, status codes,\n"
        "requests per second (last 10 s and last minute by the lines' own times), the last hour by\n"
        "minute, and the ten most requested paths, busiest visitors, countries, browsers, robots,\n"
        "referrers and the paths behind 4xx and 5xx answers. FILE is a file (- for standard input);\n"
        "HOST PATH or ssh://... fetch the log's tail from its Halvoran service once, as hvtail does.\n"
        "\n"
        "      --json               print the figures as one JSON object\n"
        "      --format NAME|STRING the log's format (default: detected from its first lines):\n"
        "                           combined, common, vhost_combined, nginx_main, traefik, lighttpd,\n"
        "                           caddy, nginx_json, w3c, an Apache LogFormat or nginx log_format\n"
        "                           string, or a W3C \"#Fields:\" line\n"
        "      --geodata DIR        folder with hostdat.xdb and hostcities.xdb for the countries\n"
        "                           (default: the client's; without the data there are no countries)\n"
        "  -c BYTES, --bytes=BYTES  how much of a service's log to fetch (default 10000000)\n"
        "      --service-port PORT  the service's port on HOST behind ssh:// (default 5998)\n"
        "  --compress=WHEN          auto (default), on or off: ask the service to compress what it\n"
        "                           sends; auto asks unless HOST is this machine\n"
        "  --plain                  use only the plain protocol\n"
        "  -h, --help               show this help\n"
        "      --version            show the version\n");
}
