#include "client/log/DecodeLogLine.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

struct LineCase {
    const char* name;
    QByteArray line;
    QByteArray path;
    QByteArray size;
    QByteArray host;
    QByteArray agent;
};

void expectDecoded(const LineCase& c, const QLocale& locale = QLocale::c())
{
    const DecodedLine d = DecodeLogLine(c.line, locale);
    EXPECT_EQ(d[FieldPath], QByteArray(c.path)) << c.name;
    EXPECT_EQ(d[FieldSize], QByteArray(c.size)) << c.name;
    EXPECT_EQ(d[FieldHost], QByteArray(c.host)) << c.name;
    EXPECT_EQ(d[FieldAgent], QByteArray(c.agent)) << c.name;
}

const QByteArray kExample =
    R"(192.168.0.10 - - [06/May/2006:10:00:00 +0200] "GET /index.html HTTP/1.1" 200 2326 "-" "TestAgent/1.0")";

const LineCase kLineCases[] = {
    {"combined line", kExample, "/index.html", "2 KB", "192.168.0.10", "TestAgent/1.0"},
    {"no body", R"(192.168.0.10 - - [06/May/2006:10:00:00 +0200] "GET /index.html HTTP/1.1" 304 - "-" "TestAgent/1.0")",
     "/index.html", "-", "192.168.0.10", "TestAgent/1.0"},
    {"common format", R"(192.168.0.10 - - [06/May/2006:10:00:00 +0200] "GET / HTTP/1.0" 200 2326)", "/", "",
     "192.168.0.10", " 200 232"},
    // Every method has its path and size; the host does not depend on the identity and user fields.
    {"authenticated user", R"(192.168.0.10 - bob [06/May/2006:10:00:00 +0200] "GET /a HTTP/1.1" 200 10 "-" "X")",
     "/a", "10 bytes", "192.168.0.10", "X"},
    {"identity and user", R"(10.0.0.2 ident bob [x] "GET /a HTTP/1.1" 200 10 "-" "X")", "/a", "10 bytes", "10.0.0.2",
     "X"},
    {"post", R"(10.0.0.1 - - [06/May/2006:10:00:00 +0200] "POST /form HTTP/1.1" 200 2326 "-" "X/1")", "/form", "2 KB",
     "10.0.0.1", "X/1"},
    {"extension method", R"(h - - [x] "PROPFIND /dav/ HTTP/1.1" 207 512 "-" "A")", "/dav/", "512 bytes", "h", "A"},
    {"proxy request", R"(h - - [x] "CONNECT example.org:443 HTTP/1.1" 405 0 "-" "A")", "example.org:443", "0 bytes",
     "h", "A"},
    {"not a method", R"(h - - [x] " HTTP/1.1" 400 0 "-" "A")", "", "", "h", "A"},
    {"one field before the time", R"(h - [x] "GET /p HTTP/1.1" 200 1 "-" "A")", "/p", "1 bytes", "", "A"},
    {"empty", "", "", "", "", ""},
    {"blanks only", "    ", "", "", "", ""},
    {"one character", "\"", "", "", "", ""},
    {"two quotes", "\"\"", "", "", "", ""},
    {"host with blanks around", R"(   host.example  - - [x] "GET /p HTTP/1.1" 200 1 "-" "A")", "/p", "1 bytes",
     "host.example", "A"},
    {"marker at the start", R"( - - [x] "GET /p HTTP/1.1" 200 1 "-" "A")", "/p", "1 bytes", "", "A"},
    {"HTTP/ before GET", R"(h - - [x] " HTTP/x" "GET /p HTTP/1.1" 200 1 "-" "A")", "", "", "h", "A"},
    {"trailing blanks", kExample + "   ", "/index.html", "2 KB", "192.168.0.10", "TestAgent/1.0"},
    {"two blanks before the referrer", R"(h - - [x] "GET /p HTTP/1.1" 200 1  "-" "A")", "/p", "", "h", "A"},
    {"negative size", R"(h - - [x] "GET /p HTTP/1.1" 200 -5 "-" "A")", "/p", "", "h", "A"},
    {"size beyond a double", "h - - [x] \"GET /p HTTP/1.1\" 200 1" + QByteArray(400, '0') + " \"-\" \"A\"", "/p",
     "1" + QByteArray(400, '0'), "h", "A"},
    {"size with letters", R"(h - - [x] "GET /p HTTP/1.1" 200 12k "-" "A")", "/p", "12k", "h", "A"},
    {"escaped quotes in agent", R"(h - - [x] "GET /p HTTP/1.1" 200 1 "-" "Say \"hi\" now")", "/p", "1 bytes", "h",
     R"(Say \"hi\" now)"},
    {"quote after an escaped backslash is real", R"(h - - [x] "GET /p HTTP/1.1" 200 1 "-" "a\\" b")", "/p", "1 bytes",
     "h", " b"},
    {"agent ends in backslash", R"(h - - [x] "GET /p HTTP/1.1" 200 1 "-" "end\\")", "/p", "1 bytes", "h",
     R"(end\\)"},
    {"bytes that are not UTF-8", "h\xff - - [x] \"GET /\xe9 HTTP/1.1\" 200 1 \"-\" \"A\xfe\"", "/\xe9", "1 bytes",
     "h\xff", "A\xfe"},
};

TEST(DecodeLogLine, FindsTheFourFieldsByTheirMarkers)
{
    for (const LineCase& c : kLineCases)
        expectDecoded(c);
}

// Lines written by Apache (%O and %b byte counts) and nginx, saved from real servers.
const LineCase kServerLines[] = {
    {"apache referrer", {}, "/index.html", "231 bytes", "127.0.0.1",
     "Mozilla/5.0 (X11; Linux x86_64; rv:109.0) Gecko/20100101 Firefox/115.0"},
    {"apache backslash and quote", {}, "/index.html", "231 bytes", "127.0.0.1", R"(Agent with \\\"quoted\\\" words)"},
    {"apache quote at the end", {}, "/big.bin", "3 KB", "127.0.0.1", R"(Ends with quote \"x\")"},
    {"apache ipv6", {}, "/index.html", "231 bytes", "::1", "curl/7.88.1"},
    {"apache head", {}, "/index.html", "225 bytes", "127.0.0.1", "curl/7.88.1"},
    {"apache post", {}, "/index.html", "231 bytes", "127.0.0.1", "curl/7.88.1"},
    {"apache user", {}, "/secret/index.html", "229 bytes", "127.0.0.1", "curl/7.88.1"},
    {"apache plain", {}, "/index.html", "231 bytes", "127.0.0.1", "curl/7.88.1"},
    {"apache megabytes, agent -", {}, "/huge.bin", "2.38 MB", "127.0.0.1", "-"},
    {"apache query with quote", {}, "/missing%20page?q=a%22b&x=1", "397 bytes", "127.0.0.1", "curl/7.88.1"},
    {"apache tab", {}, "/index.html", "231 bytes", "127.0.0.1", R"(Tab\tinside)"},
    {"apache non-ascii", {}, "/index.html", "231 bytes", "127.0.0.1", R"(Caf\xc3\xa9 Latin\xe9)"},
    {"apache %b head", {}, "/index.html", "-", "127.0.0.1", "curl/7.88.1"},
    {"apache %b not modified", {}, "/index.html", "-", "127.0.0.1", "curl/7.88.1"},
    {"apache %b ipv6 head", {}, "/index.html", "-", "::1", "curl/7.88.1"},
    {"apache %b escapes", {}, "/huge.bin", "2.38 MB", "127.0.0.1", R"(Agent with \\\"quoted\\\" words)"},
    {"apache %b backslash at the end", {}, "/index.html", "6 bytes", "127.0.0.1", R"(Mozilla/5.0 \"compatible\" \\ end\\)"},
    {"nginx referrer", {}, "/index.html", "6 bytes", "127.0.0.1",
     "Mozilla/5.0 (X11; Linux x86_64; rv:109.0) Gecko/20100101 Firefox/115.0"},
    {"nginx hex escapes", {}, "/index.html", "6 bytes", "127.0.0.1", R"(Agent with \x5C\x22quoted\x5C\x22 words)"},
    {"nginx ipv6", {}, "/index.html", "6 bytes", "::1", "curl/7.88.1"},
    {"nginx head", {}, "/index.html", "0 bytes", "127.0.0.1", "curl/7.88.1"},
    {"nginx post", {}, "/index.html", "157 bytes", "127.0.0.1", "curl/7.88.1"},
    {"nginx user", {}, "/secret/index.html", "4 bytes", "127.0.0.1", "curl/7.88.1"},
    {"nginx megabytes", {}, "/huge.bin", "2.38 MB", "127.0.0.1", "-"},
    {"nginx tab", {}, "/index.html", "6 bytes", "127.0.0.1", R"(Tab\x09inside)"},
    {"nginx backslash at the end", {}, "/index.html", "6 bytes", "127.0.0.1",
     R"(Mozilla/5.0 \x22compatible\x22 \x5C end\x5C)"},
};

TEST(DecodeLogLine, RealApacheAndNginxLines)
{
    QFile file(QStringLiteral(HV_CLIENT_TEST_DATA "/access-samples.log"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    ASSERT_GE(lines.size(), qsizetype(std::size(kServerLines)));
    for (std::size_t i = 0; i < std::size(kServerLines); ++i) {
        LineCase c = kServerLines[i];
        c.line = lines[qsizetype(i)];
        expectDecoded(c);
    }
}

TEST(DecodeLogLine, MethodTimeAndStatus)
{
    struct Case {
        const char* name;
        QByteArray line;
        QByteArray method, time, status;
    };
    const Case cases[] = {
        {"combined line", kExample, "GET", "06/May/2006:10:00:00 +0200", "200"},
        {"post and 404", R"(h - u [t] "POST /x HTTP/1.1" 404 1 "-" "A")", "POST", "t", "404"},
        {"common format", R"(h - - [t] "HEAD / HTTP/1.0" 304 -)", "HEAD", "t", "304"},
        {"status not digits", R"(h - - [t] "GET / HTTP/1.0" 2x0 1 "-" "A")", "GET", "t", ""},
        {"status too long", R"(h - - [t] "GET / HTTP/1.0" 2000 1 "-" "A")", "GET", "t", ""},
        {"no request", R"(h - - [t] "-" 400 0 "-" "-")", "", "t", ""},
        {"time without closing bracket", R"(h - - [t "GET / HTTP/1.0" 200 1 "-" "A")", "GET", "", "200"},
        {"empty", "", "", "", ""},
    };
    for (const Case& c : cases) {
        const LogLineFields f = LocateLogFields(c.line);
        EXPECT_EQ(f.method.toByteArray(), c.method) << c.name;
        EXPECT_EQ(f.time.toByteArray(), c.time) << c.name;
        EXPECT_EQ(f.status.toByteArray(), c.status) << c.name;
        EXPECT_EQ(LocateLogHost(c.line).toByteArray(), f.host.toByteArray()) << c.name;
    }
}

TEST(DecodeLogLine, SizeUsesTheLocaleDecimalSeparator)
{
    const QByteArray line = R"(h - - [x] "GET /f HTTP/1.1" 200 2500000 "-" "A")";
    EXPECT_EQ(DecodeLogLine(line, QLocale(QLocale::Spanish, QLocale::Spain))[FieldSize], QByteArray("2,38 MB"));
    EXPECT_EQ(DecodeLogLine(line, QLocale::c())[FieldSize], QByteArray("2.38 MB"));
    // A decimal part in the field counts as numeric only with the locale's separator.
    const QByteArray decimal = R"(h - - [x] "GET /f HTTP/1.1" 200 1,5 "-" "A")";
    EXPECT_EQ(DecodeLogLine(decimal, QLocale(QLocale::Spanish, QLocale::Spain))[FieldSize], QByteArray("1,5 bytes"));
    EXPECT_EQ(DecodeLogLine(decimal, QLocale::c())[FieldSize], QByteArray("1,5"));
}

TEST(DecodeLogLine, LongLines)
{
    // Nothing in the decoder depends on line length (no 16-bit limits).
    const QByteArray agent(100000, 'a');
    const QByteArray line = R"(h - - [x] "GET /p HTTP/1.1" 200 70000 "-" ")" + agent + '"';
    const DecodedLine d = DecodeLogLine(line, QLocale::c());
    EXPECT_EQ(d[FieldAgent], agent);
    EXPECT_EQ(d[FieldSize], QByteArray("68 KB"));
}

struct SizeCase {
    double value;
    const char* text;
};

const SizeCase kSizeCases[] = {
    {0, "0 bytes"},
    {1, "1 bytes"},
    {512.5, "512.5 bytes"},
    {1023, "1023 bytes"},
    {1023.5, ""},
    {1024, "1 KB"},
    {1535, "1 KB"},
    {1536, "2 KB"},
    {1048575, "1024 KB"},
    {1048575.5, ""},
    {1048576, "1.00 MB"},
    {1572864, "1.50 MB"},
    {1073741823, "1024.00 MB"},
    {1073741823.5, "1.00 GB"},
    {1073741824, "1.00 GB"},
    {5.5 * 1073741824, "5.50 GB"},
    {1099511627776.0 * 1024, "1048576.00 GB"},
    {1e30, "931322574615478565601.28 GB"},   // beyond 64 bits: every digit of the double is written
    {-1, ""},
    {-0.5, ""},
    {std::numeric_limits<double>::quiet_NaN(), ""},
};

TEST(FormatBytes, EveryRangeAndBorder)
{
    for (const SizeCase& c : kSizeCases)
        EXPECT_EQ(FormatBytes(c.value, {}, QLocale::c()), QByteArray(c.text)) << c.value;
    EXPECT_EQ(FormatBytes(1048576, {}, QLocale(QLocale::German, QLocale::Germany)), QByteArray("1,00 MB"));
    EXPECT_EQ(FormatBytes(512.5, {}, QLocale(QLocale::German, QLocale::Germany)), QByteArray("512,5 bytes"));
    // No thousands grouping, whatever the locale.
    EXPECT_EQ(FormatBytes(1023, {}, QLocale(QLocale::English, QLocale::UnitedStates)), QByteArray("1023 bytes"));
    EXPECT_EQ(FormatBytes(1073741823, {}, QLocale(QLocale::English, QLocale::UnitedStates)),
              QByteArray("1024.00 MB"));
}

TEST(FormatBytes, HalvesRoundAwayFromZero)
{
    EXPECT_EQ(FormatBytes(2.5 * 1024, {}, QLocale::c()), QByteArray("3 KB"));
    EXPECT_EQ(FormatBytes(3.5 * 1024, {}, QLocale::c()), QByteArray("4 KB"));
    EXPECT_EQ(FormatBytes(1.125 * 1048576, {}, QLocale::c()), QByteArray("1.13 MB"));
}

TEST(FormatBytes, CustomFormatReplacesTheKilobyteAndMegabyteFormats)
{
    EXPECT_EQ(FormatBytes(1536, "0.0", QLocale::c()), QByteArray("1.5 KB"));
    EXPECT_EQ(FormatBytes(1572864, "0.000", QLocale::c()), QByteArray("1.500 MB"));
    EXPECT_EQ(FormatBytes(1000 * 1048576.0, "#,##0", QLocale(QLocale::English, QLocale::UnitedStates)),
              QByteArray("1,000 MB"));
    EXPECT_EQ(FormatBytes(1536, "0.##", QLocale::c()), QByteArray("1.5 KB"));
    EXPECT_EQ(FormatBytes(500, "0.00", QLocale::c()), QByteArray("500 bytes"));
}

} // namespace
