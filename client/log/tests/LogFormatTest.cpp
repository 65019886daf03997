/*
 * Checks how access-log lines are read once their format is known, how that format is guessed from
 * a piece of log, and how it is built from a server's own format string. The sample lines at the
 * top are shared: one test reads their fields, another repeats them into whole logs for the
 * detection, so a change to a sample must be followed in the expected values of both. The last two
 * tests drive the JSON reader directly, the second of them with QJsonDocument as the reference.
 */
#include "client/log/DetectLogFormat.h"
#include "client/log/LogFormat.h"
#include "client/log/LogTime.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

// Sample lines of each format, written after the servers' documentation of their default layouts.
const QByteArray kCombined = R"x(203.0.113.7 - frank [10/Oct/2000:13:55:36 -0700] "GET /apache_pb.gif HTTP/1.0" 200 2326 "http://www.example.com/start.html" "Mozilla/4.08 [en] (Win98; I ;Nav)")x";
// The combined sample cut after the size, so it has neither referrer nor agent.
const QByteArray kCommon = R"x(203.0.113.7 - frank [10/Oct/2000:13:55:36 -0700] "GET /apache_pb.gif HTTP/1.0" 200 2326)x";
// The site and its port stand before the client address; the port is not part of the site that is
// expected back.
const QByteArray kVhost = R"x(www.example.com:80 203.0.113.7 - - [10/Oct/2000:13:55:36 -0700] "GET /index.html HTTP/1.1" 200 5120 "-" "curl/8.5.0")x";
// Combined plus one more quoted field after the agent.
const QByteArray kNginxMain = R"x(203.0.113.7 - - [10/Oct/2000:13:55:36 -0700] "GET /index.html HTTP/1.1" 200 612 "-" "Mozilla/5.0 (X11; Linux x86_64)" "198.51.100.9")x";
// Combined plus four more fields after the agent, two of them quoted.
const QByteArray kTraefik = R"x(203.0.113.7 - - [10/Oct/2000:13:55:36 -0700] "GET /api HTTP/2.0" 200 17 "-" "curl/8.5.0" 42 "api@docker" "http://172.17.0.3:8080" 3ms)x";
// The second field holds the site, where combined has "-".
const QByteArray kLighttpd = R"x(203.0.113.7 www.example.com - [10/Oct/2000:13:55:36 -0700] "GET /index.html HTTP/1.1" 200 4096 "-" "Wget/1.21")x";
// Nested objects, header values inside arrays, escapes (a surrogate pair among them) and a time in
// seconds with a fraction, of which the test expects the whole seconds.
const QByteArray kCaddy = R"x({"level":"info","ts":1646861401.5241024,"logger":"http.log.access","msg":"handled request","request":{"remote_ip":"203.0.113.7","remote_port":"41342","client_ip":"203.0.113.7","proto":"HTTP/2.0","method":"GET","host":"example.com","uri":"/search?q=caf%C3%A9","headers":{"User-Agent":["Mozilla/5.0 \"quoted\" caf\u00e9 \ud83d\ude00"],"Referer":["https://example.com/"],"Accept":["*/*"]},"tls":{"resumed":false,"version":772}},"bytes_read":0,"user_id":"","duration":0.000929675,"size":10900,"status":200,"resp_headers":{"Server":["Caddy"]}})x";
// The request is one string that must be split into method, path and protocol. The blank after
// "status": and the agent's ending, an escaped backslash followed by an escaped quote, are there
// on purpose to try the reader.
const QByteArray kNginxJson = R"x({"time_local":"10/Oct/2000:13:55:36 -0700","remote_addr":"203.0.113.7","remote_user":"","request":"POST /a%20b?x=1 HTTP/1.1","status": "404","body_bytes_sent":"153","http_referer":"","http_user_agent":"curl/8.5.0 \"x\\\"","http_x_forwarded_for":""})x";
// The "#Fields:" line must stay the fourth: a test below picks it with split('\n')[3]. It names 16
// columns, as many as kW3c has.
const QByteArray kW3cHeader = "#Software: Microsoft Internet Information Services 10.0\n#Version: 1.0\n"
                              "#Date: 2024-03-01 10:00:00\n"
                              "#Fields: date time s-ip cs-method cs-uri-stem cs-uri-query s-port cs-username c-ip "
                              "cs(User-Agent) cs(Referer) sc-status sc-substatus sc-win32-status sc-bytes time-taken\n";
// "-" stands for the user, and the agent has "+" for its blanks.
const QByteArray kW3c = "2024-03-01 10:00:01 192.0.2.10 GET /default.htm id=5 80 - 203.0.113.7 "
                        "Mozilla/5.0+(Windows+NT+10.0) https://example.com/ 200 0 0 5120 15";

// Copies the view, so that the checks compare bytes and can be written against plain literals.
QByteArray s(QByteArrayView v)
{
    return v.toByteArray();
}

// Runs each sample through explains() and locateAll() and compares every field, then the time in
// UTC. 13:55:36 at -0700 is 20:55:36 UTC, which is 971211336.
TEST(LogFormat, EachBuiltInReadsItsSampleLine)
{
    // A "-" in the text layouts is expected back as "-", while an empty JSON string or a field the
    // layout does not have gives an empty value.
    const struct {
        const char* format;
        QByteArray line;
        const char *host, *user, *method, *path, *protocol, *status, *size, *referrer, *agent, *site;
        qint64 utc;
    } cases[] = {
        {"combined", kCombined, "203.0.113.7", "frank", "GET", "/apache_pb.gif", "HTTP/1.0", "200", "2326",
         "http://www.example.com/start.html", "Mozilla/4.08 [en] (Win98; I ;Nav)", "", 971211336},
        {"common", kCommon, "203.0.113.7", "frank", "GET", "/apache_pb.gif", "HTTP/1.0", "200", "2326", "", "", "",
         971211336},
        {"vhost_combined", kVhost, "203.0.113.7", "-", "GET", "/index.html", "HTTP/1.1", "200", "5120", "-",
         "curl/8.5.0", "www.example.com", 971211336},
        {"nginx_main", kNginxMain, "203.0.113.7", "-", "GET", "/index.html", "HTTP/1.1", "200", "612", "-",
         "Mozilla/5.0 (X11; Linux x86_64)", "", 971211336},
        {"traefik", kTraefik, "203.0.113.7", "-", "GET", "/api", "HTTP/2.0", "200", "17", "-", "curl/8.5.0", "",
         971211336},
        {"lighttpd", kLighttpd, "203.0.113.7", "-", "GET", "/index.html", "HTTP/1.1", "200", "4096", "-", "Wget/1.21",
         "www.example.com", 971211336},
        {"caddy", kCaddy, "203.0.113.7", "", "GET", "/search?q=caf%C3%A9", "HTTP/2.0", "200", "10900",
         "https://example.com/", "Mozilla/5.0 \"quoted\" caf\xc3\xa9 \xf0\x9f\x98\x80", "example.com", 1646861401},
        {"nginx_json", kNginxJson, "203.0.113.7", "", "POST", "/a%20b?x=1", "HTTP/1.1", "404", "153", "",
         "curl/8.5.0 \"x\\\"", "", 971211336},
    };
    for (const auto& c : cases) {
        const LogFormatPtr format = LogFormat::builtIn(QString::fromLatin1(c.format));
        // Stops the test here, as the pointer is used on the next line.
        ASSERT_TRUE(format) << c.format;
        EXPECT_TRUE(format->explains(c.line)) << c.format;
        const LogLineFields f = format->locateAll(c.line);
        EXPECT_TRUE(f.fits) << c.format;
        EXPECT_EQ(s(f.host), c.host) << c.format;
        EXPECT_EQ(s(f.user), c.user) << c.format;
        EXPECT_EQ(s(f.method), c.method) << c.format;
        EXPECT_EQ(s(f.path), c.path) << c.format;
        EXPECT_EQ(s(f.protocol), c.protocol) << c.format;
        EXPECT_EQ(s(f.status), c.status) << c.format;
        EXPECT_EQ(s(f.sizeField), c.size) << c.format;
        EXPECT_EQ(s(f.referrer), c.referrer) << c.format;
        EXPECT_EQ(s(f.agent), c.agent) << c.format;
        EXPECT_EQ(s(f.site), c.site) << c.format;
        const std::optional<LogTime> t = ParseLogTime(f.time);
        // The time has to be there before its seconds are read below.
        ASSERT_TRUE(t) << c.format << " " << s(f.time).constData();
        EXPECT_EQ(t->utcSeconds(), c.utc) << c.format;
    }
}

// The format starts without columns and takes them from the "#Fields:" line found in the text it
// is given; only then can it read a line.
TEST(LogFormat, W3cColumnsComeFromTheFieldsLine)
{
    const LogFormatPtr w3c = LogFormat::builtIn(u"w3c")->withColumnsFrom(kW3cHeader + kW3c);
    ASSERT_FALSE(w3c->needsColumns());
    const LogLineFields f = w3c->locateAll(kW3c);
    ASSERT_TRUE(f.fits);
    EXPECT_EQ(s(f.host), "203.0.113.7");
    // Stem and query are two columns, joined here with "?".
    EXPECT_EQ(s(f.path), "/default.htm?id=5");
    EXPECT_EQ(s(f.agent), "Mozilla/5.0 (Windows NT 10.0)");   // "+" read as a blank
    EXPECT_EQ(s(f.referrer), "https://example.com/");
    EXPECT_EQ(s(f.status), "200");
    EXPECT_EQ(s(f.sizeField), "5120");
    // The "-" of the user column reads as empty, unlike in the text layouts above.
    EXPECT_EQ(s(f.user), "");
    ASSERT_TRUE(ParseLogTime(f.time));
    // Date and time are in UTC: midnight of 2024-03-01 is 1709251200, and 10:00:01 adds 36001
    // seconds.
    EXPECT_EQ(ParseLogTime(f.time)->utcSeconds(), 1709287201);
    // Directive and comment lines fit with nothing in them; a line with a column too few does not.
    const LogLineFields header = w3c->locate("#Date: 2024-03-01 10:00:00");
    EXPECT_TRUE(header.fits);
    EXPECT_TRUE(header.path.isEmpty() && header.host.isEmpty());
    // Cutting at the last blank drops the time-taken column and leaves 15 values for 16 names; the
    // " 7" added further down makes 17.
    const QByteArray shorter = kW3c.first(kW3c.lastIndexOf(' '));
    EXPECT_FALSE(w3c->locate(shorter).fits);
    EXPECT_FALSE(w3c->locate(kW3c + " 7").fits);
}

// A line that does not fit is handed back whole as the path, with the other fields checked here
// left empty.
TEST(LogFormat, ALineThatDoesNotFitIsShownRaw)
{
    const QByteArray garbage = "this is no log line \"at all";
    for (const QString& name : LogFormat::builtInNames()) {
        // The header is given to every format alike, so that one which takes its columns from the
        // text has them before it judges the line.
        const LogFormatPtr f = LogFormat::builtIn(name)->withColumnsFrom(kW3cHeader);
        const LogLineFields fields = f->locate(garbage);
        EXPECT_FALSE(fields.fits) << name.toStdString();
        // combined must report a misfit too, but what it puts in the path is left to its decoder.
        if (name == QLatin1String("combined"))
            continue;   // decodes as it always did
        EXPECT_EQ(s(fields.path), garbage) << name.toStdString();
        EXPECT_TRUE(fields.host.isEmpty() && fields.status.isEmpty() && fields.agent.isEmpty()) << name.toStdString();
    }
    // A JSON line cut in the middle, a JSON array, an object with a bad escape.
    for (const QByteArray line : {kCaddy.first(100), QByteArray("[1,2]"), QByteArray(R"({"status":"\x"})")})
        EXPECT_FALSE(LogFormat::builtIn(u"caddy")->locate(line).fits) << line.constData();
}

TEST(LogFormat, CombinedDecodesAsTheDecoderAlways)
{
    // The format layer's combined is the decoder itself: same views, mends included.
    for (const QByteArray& line : {kCombined, kCommon, kNginxMain, kTraefik, kVhost, QByteArray("x \"y\" z")}) {
        const LogLineFields a = LogFormat::combined()->locate(line);
        const LogLineFields b = LocateLogFields(line);
        // Equal addresses show that both paths are views of the same place in the line; a copy
        // with the same text would fail here.
        EXPECT_EQ(a.path.data(), b.path.data());
        EXPECT_EQ(s(a.path), s(b.path));
        EXPECT_EQ(s(a.host), s(b.host));
        EXPECT_EQ(s(a.agent), s(b.agent));
        EXPECT_EQ(s(a.sizeField), s(b.sizeField));
        EXPECT_EQ(s(a.status), s(b.status));
        EXPECT_EQ(s(a.time), s(b.time));
    }
}

// Repeats the whole group of lines, each ended by "\r\n": two lines with the default of 3 make a
// log of six lines.
QByteArray logOf(std::initializer_list<QByteArray> lines, int times = 3)
{
    QByteArray text;
    for (int i = 0; i < times; ++i) {
        for (const QByteArray& line : lines)
            text += line + "\r\n";
    }
    return text;
}

// Each text must lead to the expected format even with foreign lines mixed in. An empty text, or
// one that no format explains, falls back to combined.
TEST(DetectLogFormat, PicksTheFormatThatExplainsMostLines)
{
    const QByteArray odd = "a line of something else";
    const struct {
        const char* expected;
        QByteArray text;
    } cases[] = {
        {"combined", logOf({kCombined, odd})},
        {"common", logOf({kCommon, odd})},
        {"vhost_combined", logOf({kVhost})},
        {"nginx_main", logOf({kNginxMain, kNginxMain, kCombined})},   // more lines of nginx's
        {"traefik", logOf({kTraefik})},
        {"lighttpd", logOf({kLighttpd, odd})},
        {"caddy", logOf({kCaddy, "{\"other\":1}"})},
        {"nginx_json", logOf({kNginxJson})},
        {"w3c", kW3cHeader + logOf({kW3c})},
        // The tail began after the header: a later "#Fields:" (a restart) still names the columns.
        {"w3c", logOf({kW3c}) + kW3cHeader + kW3c},
        {"combined", QByteArray()},
        {"combined", logOf({odd})},
    };
    for (const auto& c : cases) {
        const LogFormatGuess guess = DetectLogFormat(c.text);
        // The W3C format is recognized by its kind, whatever its key holds; for the other formats
        // here the key is the built-in name.
        const QString key = guess.format->kind() == LogFormat::Kind::W3c ? QStringLiteral("w3c") : guess.format->key();
        EXPECT_EQ(key.toStdString(), c.expected) << c.text.left(120).constData();
    }
    // A combined log whose user field holds names is still combined.
    EXPECT_EQ(DetectLogFormat(logOf({kCombined}, 5)).explained, 5);
}

TEST(LogFormat, AFormatStringExplainsALayoutDetectionCannot)
{
    // Response time and the agent but no referrer: no built-in explains it.
    const QByteArray line = R"(203.0.113.7 [10/Oct/2000:13:55:36 -0700] example.org "GET /x?y=1 HTTP/1.1" 301 - 1234 "Lynx/2.9")";
    // Proves the premise first: if a built-in explained this line, the format strings below would
    // show nothing new.
    EXPECT_EQ(DetectLogFormat(logOf({line})).explained, 0);

    QString error;
    // A whole configuration line is accepted, with its escaped quotes and the nickname at the end.
    // %D only has to be stepped over, as no field takes it.
    const LogFormatPtr apache = LogFormat::fromText(R"(LogFormat "%a %t %V \"%r\" %>s %b %D \"%{User-agent}i\"" timed)", &error);
    ASSERT_TRUE(apache) << error.toStdString();
    // The same layout in nginx's words. The two quoted pieces are joined as they stand, so the
    // blank that ends the first one separates the host from the request.
    const LogFormatPtr nginx = LogFormat::fromText(
        R"(log_format timed '$remote_addr [$time_local] $host ' '"$request" $status $body_bytes_sent $request_time "$http_user_agent"';)", &error);
    ASSERT_TRUE(nginx) << error.toStdString();
    // Both formats describe the same line and so must give the same fields.
    for (const LogFormatPtr& f : {apache, nginx}) {
        EXPECT_TRUE(f->explains(line)) << f->key().toStdString();
        const LogLineFields fields = f->locate(line);
        EXPECT_EQ(s(fields.host), "203.0.113.7");
        EXPECT_EQ(s(fields.site), "example.org");
        EXPECT_EQ(s(fields.path), "/x?y=1");
        EXPECT_EQ(s(fields.status), "301");
        // No body was sent; the "-" is kept as it was written.
        EXPECT_EQ(s(fields.sizeField), "-");
        EXPECT_EQ(s(fields.agent), "Lynx/2.9");
        EXPECT_TRUE(ParseLogTime(fields.time));
    }

    // A JSON log_format with keys of its own, nested too.
    const LogFormatPtr json = LogFormat::fromText(
        R"(escape=json '{"ts":"$time_iso8601","client":"$remote_addr","req":{"m":"$request_method","u":"$request_uri"},"code":$status,"ua":"$http_user_agent"}')", &error);
    ASSERT_TRUE(json) << error.toStdString();
    const LogLineFields j = json->locate(
        R"({"ts":"2024-03-01T10:00:00+01:00","client":"198.51.100.4","req":{"m":"GET","u":"/\u00e9"},"code":200,"ua":"A \"B\""})");
    ASSERT_TRUE(j.fits);
    EXPECT_EQ(s(j.host), "198.51.100.4");
    EXPECT_EQ(s(j.method), "GET");
    EXPECT_EQ(s(j.path), "/\xc3\xa9");
    EXPECT_EQ(s(j.status), "200");
    EXPECT_EQ(s(j.agent), "A \"B\"");
    // 10:00 at +01:00 is 09:00 UTC, 32400 seconds after midnight.
    EXPECT_EQ(ParseLogTime(j.time)->utcSeconds(), 1709283600);

    // W3C columns told by hand, for a tail without its header.
    const LogFormatPtr w3c = LogFormat::fromText(QString::fromLatin1(kW3cHeader.split('\n')[3]), &error);
    ASSERT_TRUE(w3c);
    EXPECT_EQ(s(w3c->locate(kW3c).host), "203.0.113.7");
}

// Each text fails in its own way: empty, without any field, an unclosed brace, a lone "%" at the
// end, an unknown variable, a directive that names no column. A failure gives a null format and a
// message.
TEST(LogFormat, BadFormatStringsSayWhy)
{
    for (const char* text : {"", "nothing here", "%h %{Referer", "%h %", "log_format x '{\"a\":\"$foo\"}'", "#Fields:"}) {
        // Declared inside the loop, so a message from the text before cannot pass for this one's.
        QString error;
        EXPECT_FALSE(LogFormat::fromText(QString::fromLatin1(text), &error)) << text;
        EXPECT_FALSE(error.isEmpty()) << text;
    }
}

// Keys are found among others of the same length and of any length (long keys share one bucket of
// the lookup), and strings are read right wherever their quote or escape falls in a 16-byte block.
TEST(JsonFields, FindsKeysOfEveryLengthAndStringsAcrossBlocks)
{
    // The line built below also has an unknown key of 60 letters, so a key of the right length but
    // with other letters must not be taken for this one.
    const QByteArray longKey(60, 'k');
    const QByteArray longerKey(70, 'k');
    // Results come in the order of these paths: text[0] is "ab", text[3] the 70-letter key,
    // text[4] the "ab" inside "o".
    const JsonFields reader({{"ab"}, {"cd"}, {longKey}, {longerKey}, {"o", "ab"}});
    // Lengths on both sides of 16 and 32, so that the closing quote falls last in one block, first
    // in the next, and in between.
    for (int length : {0, 1, 14, 15, 16, 17, 31, 32, 33, 47}) {
        const QByteArray plain(length, 'x');
        for (int escapeAt : {-1, 0, 14, 15, 16, 17}) {
            // No such position in a string this short.
            if (escapeAt >= length)
                continue;
            QByteArray text = plain;
            QByteArray expected = plain;
            if (escapeAt >= 0) {
                // One letter becomes the two characters of the escape, while the expected value
                // keeps its length and holds a real newline.
                text.replace(escapeAt, 1, "\\n");
                expected[escapeAt] = '\n';
            }
            // The first string begins at offset 7, after {"cd":" and its quote, which is where the
            // cuts below start. The "cd" inside "o" is another path and must not replace the outer
            // one.
            const QByteArray line = "{\"cd\":\"" + text + "\",\"ab\":1,\"" + longerKey + "\":\"L\",\"" + longKey
                + "\":2,\"" + QByteArray(60, 'j') + "\":3,\"o\":{\"cd\":4,\"ab\":\"" + text + "\"}}";
            JsonFields::Values values;
            ASSERT_TRUE(reader.read(line, values)) << line.constData();
            EXPECT_EQ(values.text[0], "1");
            EXPECT_EQ(values.text[1], expected) << line.constData();
            EXPECT_EQ(values.text[2], "2");
            EXPECT_EQ(values.text[3], "L");
            EXPECT_EQ(values.text[4], expected) << line.constData();
            // Cut anywhere inside the string, the line is no JSON object.
            for (qsizetype cut = 7; cut < 7 + text.size(); ++cut)
                EXPECT_FALSE(reader.read(QByteArrayView(line).first(cut), values)) << cut;
        }
    }
}

// The JSON reader agrees with QJsonDocument on what is an object and on every value it reads.
TEST(JsonFields, ReadsAsQtDoes)
{
    // The four paths stand in the same order as the expected values further down, which are
    // matched by index.
    const JsonFields reader({{"a"}, {"b", "c"}, {"d"}, {"e"}});
    // Valid JSON first; then lines that are none (a few Qt takes anyway, such as "1."; those are
    // refused here, and a refused line is only shown raw).
    const QByteArray lines[] = {
        R"({"a":"x","b":{"c":"y"},"d":1.5e3,"e":true})",
        R"( { "a" : "q\"uote\\ \/ \b\f\n\r\t" , "b" : { "z" : [1, {"c": "no"}], "c" : "\u00e9\u20ac\ud834\udd1e" } } )",
        R"({"a":["first","second"],"d":[{"x":1}],"e":null})",
        R"({"a":"x","a":"last"})",
        R"({"b":{"c":{"deep":[[[]]]}},"d":-0.5})",
        R"({"a":"\u0000"})",
        R"({"a":"tab	inside"})",
        R"({"a":"\ud800 lone"})",
        R"({"a":"x",})",
        R"({"a":01})",
        R"({"a":"x"} trailing)",
        R"({"a":"x)",
        R"({"a":tru})",
        R"(["a"])",
        R"({"a":1.})",
        R"({"a":-})",
    };
    // The first eight lines must be read and the rest refused. A line added to the first group has
    // to raise this number.
    const int valid = 8;
    for (int n = 0; n < int(std::size(lines)); ++n) {
        const QByteArray& line = lines[n];
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(line, &error);
        // Both conditions are needed: ["a"] parses without error but is no object.
        const bool qtObject = error.error == QJsonParseError::NoError && doc.isObject();
        JsonFields::Values values;
        const bool ours = reader.read(line, values);
        EXPECT_EQ(ours, n < valid) << line.constData();
        // Checked in one direction only: what the reader takes Qt must take as well, but Qt may
        // take more.
        if (ours) {
            ASSERT_TRUE(qtObject) << line.constData();
        }
        if (!ours)
            continue;
        const QJsonObject o = doc.object();
        // A missing "b" gives an empty object here, and so an undefined value for the second path.
        // Where a key is repeated, the reader must agree with the one value the QJsonObject holds.
        const QJsonValue expected[] = {o.value("a"), o.value("b").toObject().value("c"), o.value("d"), o.value("e")};
        for (int i = 0; i < 4; ++i) {
            QJsonValue v = expected[i];
            // For an array the reader gives its first element if that is a plain value:
            // ["first","second"] reads as "first", while [{"x":1}] counts as not found.
            if (v.isArray())
                v = v.toArray().isEmpty() || v.toArray().first().isObject() || v.toArray().first().isArray()
                    ? QJsonValue(QJsonValue::Undefined)
                    : v.toArray().first();
            // A missing key, a null and an object all count as not found.
            if (v.isUndefined() || v.isNull() || v.isObject()) {
                EXPECT_FALSE(values.found[std::size_t(i)]) << line.constData() << " path " << i;
            } else if (v.isString()) {
                // A lone half of a surrogate pair, which UTF-8 cannot hold, reads as U+FFFD.
                QString expectedText = v.toString();
                for (qsizetype k = 0; k < expectedText.size(); ++k) {
                    const bool pair = k + 1 < expectedText.size() && expectedText[k].isHighSurrogate()
                        && expectedText[k + 1].isLowSurrogate();
                    // Steps over the second half too, which would otherwise be taken for a lone
                    // one on the next turn.
                    if (pair)
                        ++k;
                    else if (expectedText[k].isSurrogate())
                        expectedText[k] = QChar(0xFFFD);
                }
                EXPECT_EQ(QString::fromUtf8(values.text[std::size_t(i)]), expectedText)
                    << line.constData() << " path " << i;
            } else if (v.isDouble()) {
                // Compared as numbers because the reader keeps the spelling of the line: "1.5e3"
                // and 1500 are the same value but not the same text.
                EXPECT_DOUBLE_EQ(values.text[std::size_t(i)].toDouble(), v.toDouble()) << line.constData();
            } else if (v.isBool()) {
                EXPECT_EQ(s(values.text[std::size_t(i)]), v.toBool() ? "true" : "false");
            }
        }
    }
}

} // namespace
