/*
 * Builds access-log lines by drawing from fixed tables with one seeded random engine. The
 * constructor fills a pool of visitors, each with a lasting address and agent, and each appended
 * line then picks a visitor, a resource, a method, a status and a size that fit together. The time
 * text is cached between lines. All draws share the engine, so the same seed, visitor count and
 * sequence of calls repeat the same choices, and adding or moving a draw changes everything after
 * it.
 */
#include "tools/samplelog/SampleLogGenerator.h"

#include <cstdio>
#include <string_view>

namespace {

// First octets handed out by the five regional registries (North America, Europe, Asia-Pacific, Latin
// America, Africa), so visitors come from many countries.
const int kFirstOctets[] = {
    3,   4,   8,   12,  13,  18,  23,  24,  32,  38,  44,  45,  50,  63,  64,  66,  67,  68,  69,  70,  71,
    72,  73,  74,  75,  76,  96,  97,  98,  99,  104, 107, 108, 142, 148, 162, 173, 174, 184, 199, 204, 205,
    206, 207, 208, 209, 216, 2,   5,   31,  37,  46,  62,  77,  78,  79,  80,  81,  82,  83,  84,  85,  86,
    87,  88,  89,  90,  91,  92,  93,  94,  95,  109, 141, 145, 176, 178, 185, 188, 193, 194, 195, 212, 213,
    217, 1,   14,  27,  36,  39,  42,  43,  49,  58,  59,  60,  61,  101, 103, 106, 110, 111, 112, 113, 114,
    115, 116, 117, 118, 119, 120, 121, 122, 123, 124, 125, 126, 133, 150, 153, 175, 180, 182, 183, 202, 210,
    211, 218, 219, 220, 221, 222, 223, 177, 179, 181, 186, 187, 189, 190, 191, 200, 201, 41,  102, 105, 154,
    196, 197};

// Agents are copied between double quotes without escaping, so an entry must not contain a double
// quote.
const char* const kAgents[] = {
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/131.0.0.0 Safari/537.36",
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/130.0.0.0 Safari/537.36 Edg/130.0.0.0",
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64; rv:133.0) Gecko/20100101 Firefox/133.0",
    "Mozilla/5.0 (X11; Linux x86_64; rv:128.0) Gecko/20100101 Firefox/128.0",
    "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/131.0.0.0 Safari/537.36",
    "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/18.1 Safari/605.1.15",
    "Mozilla/5.0 (Macintosh; Intel Mac OS X 10.15; rv:132.0) Gecko/20100101 Firefox/132.0",
    "Mozilla/5.0 (iPhone; CPU iPhone OS 18_1 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/18.1 Mobile/15E148 Safari/604.1",
    "Mozilla/5.0 (iPad; CPU OS 17_6 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.6 Mobile/15E148 Safari/604.1",
    "Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/131.0.6778.81 Mobile Safari/537.36",
    "Mozilla/5.0 (Linux; Android 13; SM-A536B) AppleWebKit/537.36 (KHTML, like Gecko) SamsungBrowser/26.0 Chrome/122.0.0.0 Mobile Safari/537.36",
    "Mozilla/5.0 (compatible; Googlebot/2.1; +http://www.google.com/bot.html)",
    "Mozilla/5.0 (compatible; bingbot/2.0; +http://www.bing.com/bingbot.htm)",
    "Mozilla/5.0 (compatible; YandexBot/3.0; +http://yandex.com/bots)",
    "Mozilla/5.0 (compatible; AhrefsBot/7.0; +http://ahrefs.com/robot/)",
    "curl/7.88.1",
    "Wget/1.21.3",
    "python-requests/2.31.0",
    "Opera/9.80 (Windows NT 6.1; U; es-ES) Presto/2.9.181 Version/12.00",
};

// The order of magnitude of a successful answer's body; appendLine turns it into a byte range.
enum class SizeClass { Bytes, Kilo, Mega, Giga };

struct Resource {
    // Written as it stands between two spaces of the request, so it must not contain a space.
    const char* path;
    SizeClass size;
};

const Resource kResources[] = {
    {"/", SizeClass::Kilo},
    {"/index.html", SizeClass::Kilo},
    {"/blog/2026/11/migrating-to-http3.html", SizeClass::Kilo},
    {"/blog/2026/12/winter-sale.html", SizeClass::Kilo},
    {"/productos/catalogo.php?categoria=3&pagina=2", SizeClass::Kilo},
    {"/css/site.min.css", SizeClass::Kilo},
    {"/js/app.bundle.js", SizeClass::Kilo},
    {"/images/logo.png", SizeClass::Kilo},
    {"/images/gallery/photo-0142.jpg", SizeClass::Kilo},
    {"/fonts/inter-var.woff2", SizeClass::Kilo},
    {"/api/v1/items?page=3", SizeClass::Kilo},
    {"/search?q=access+log+viewer", SizeClass::Kilo},
    {"/favicon.ico", SizeClass::Bytes},
    {"/robots.txt", SizeClass::Bytes},
    {"/sitemap.xml", SizeClass::Kilo},
    {"/feed.xml", SizeClass::Kilo},
    {"/wp-login.php", SizeClass::Bytes},
    {"/.env", SizeClass::Bytes},
    {"/docs/manual-v2.pdf", SizeClass::Mega},
    {"/downloads/setup-1.4.2.exe", SizeClass::Mega},
    {"/downloads/app-1.4.2.tar.gz", SizeClass::Mega},
    {"/videos/intro-1080p.mp4", SizeClass::Mega},
    {"/podcast/episode-87.mp3", SizeClass::Mega},
    {"/isos/distro-12.8-amd64-dvd.iso", SizeClass::Giga},
    {"/backups/site-2026-11.tar.gz", SizeClass::Giga},
};

// "-" is listed three times out of nine, so about a third of the requests carry no referer.
const char* const kReferers[] = {
    "-", "-", "-", "https://www.google.com/", "https://www.google.es/search?q=halvoran",
    "https://duckduckgo.com/", "https://www.bing.com/", "https://t.co/x7Qp2", "https://example.org/blog/",
};

}  // namespace

// The pool must not be empty, because pickVisitor divides by its size.
SampleLogGenerator::SampleLogGenerator(uint64_t seed, int visitors) : m_rng(seed)
{
    const size_t agents = sizeof kAgents / sizeof kAgents[0];
    // Braces evaluate from left to right, so the address is drawn before the agent; this keeps the
    // pool the same for a given seed.
    for (int i = 0; i < visitors; ++i)
        m_visitors.push_back({publicAddress(), kAgents[m_rng() % agents]});
}

std::string SampleLogGenerator::publicAddress()
{
    // Private, loopback and multicast ranges are avoided by leaving first octets such as 10, 127,
    // 172, 192 and 224 out of the table, so an octet added there needs the same check.
    const size_t count = sizeof kFirstOctets / sizeof kFirstOctets[0];
    const int a = kFirstOctets[m_rng() % count];
    // Second octets from 1 keep 203.0.113.x (documentation) out; nothing else in the list is special.
    const int b = 1 + int(m_rng() % 254);
    const int c = int(m_rng() % 256);
    const int d = 1 + int(m_rng() % 254);
    char text[16];
    std::snprintf(text, sizeof text, "%d.%d.%d.%d", a, b, c, d);
    return text;
}

const SampleLogGenerator::Visitor& SampleLogGenerator::pickVisitor()
{
    // A few visitors make most requests, as on a real site.
    std::uniform_real_distribution<double> u(0.0, 1.0);
    // Cubing pushes the draw towards 0: with 600 visitors, x = 0.5 gives 0.125 * 600 = index 75,
    // so half of the requests come from the first 75 visitors. The remainder keeps the index in
    // range should x round up to 1.0.
    const double x = u(m_rng);
    return m_visitors[size_t(x * x * x * double(m_visitors.size())) % m_visitors.size()];
}

// Formats only when the second changes, since many lines can share one. The returned reference
// points at the cache and its text changes with the next different time.
const std::string& SampleLogGenerator::timeText(std::time_t when)
{
    if (when != m_cachedTime) {
        std::tm tm{};
        // Converts to UTC, which is what makes the literal +0000 in the format true.
        gmtime_r(&when, &tm);
        char text[40];
        std::strftime(text, sizeof text, "[%d/%b/%Y:%H:%M:%S +0000]", &tm);
        m_cachedTime = when;
        m_cachedTimeText = text;
    }
    return m_cachedTimeText;
}

void SampleLogGenerator::appendLine(std::string& out, std::time_t when)
{
    const Visitor& visitor = pickVisitor();
    const Resource& resource = kResources[m_rng() % (sizeof kResources / sizeof kResources[0])];
    const unsigned roll = unsigned(m_rng() % 100);
    // Gives 6% POST, 4% HEAD and 90% GET, whatever the resource.
    const char* method = roll < 6 ? "POST" : roll < 10 ? "HEAD" : "GET";
    const unsigned statusRoll = unsigned(m_rng() % 100);
    // Out of 100 rolls, 12 give 304, 6 give 404, 2 give 301 and 1 gives 500. Rolls 21 and 22 give
    // 206 for Mega resources only; for others they stay 200, like the rest.
    int status = 200;
    if (statusRoll < 12)
        status = 304;
    else if (statusRoll < 18)
        status = 404;
    else if (statusRoll < 20)
        status = 301;
    else if (statusRoll < 21)
        status = 500;
    else if (statusRoll < 23 && resource.size == SizeClass::Mega)
        status = 206;

    // The dash stays for 304 answers. The array has room for the 20 digits of the largest 64-bit
    // number.
    char size[24] = "-";
    // The view makes this a comparison of text; two plain char pointers would compare addresses.
    if (status != 304 && std::string_view(method) != "HEAD") {
        uint64_t bytes = 0;
        // Only 200 and 206 send the resource itself. A 404 for a disk image therefore gets a small
        // body of 20 to 1019 bytes, not gigabytes.
        switch (status == 200 || status == 206 ? resource.size : SizeClass::Bytes) {
        case SizeClass::Bytes: bytes = 20 + m_rng() % 1000; break;
        case SizeClass::Kilo: bytes = 1024 + m_rng() % (900 * 1024); break;
        case SizeClass::Mega: bytes = (1 << 20) + m_rng() % (700ull << 20); break;
        // From 1 GiB to just under 5 GiB. The ull suffix matters, as 4 << 30 does not fit in an
        // int.
        case SizeClass::Giga: bytes = (1ull << 30) + m_rng() % (4ull << 30); break;
        }
        std::snprintf(size, sizeof size, "%llu", static_cast<unsigned long long>(bytes));
    } else if (status != 304) {
        // A HEAD answer has no body, so it logs 0, unless it is a 304 and keeps the dash.
        std::snprintf(size, sizeof size, "0");
    }
    const char* protocolText = m_rng() % 4 == 0 ? "HTTP/2.0" : "HTTP/1.1";
    const char* referer = kReferers[m_rng() % (sizeof kReferers / sizeof kReferers[0])];

    out += visitor.address;
    out += " - - ";
    out += timeText(when);
    out += " \"";
    out += method;
    out += ' ';
    out += resource.path;
    out += ' ';
    out += protocolText;
    out += "\" ";
    out += std::to_string(status);
    out += ' ';
    out += size;
    out += " \"";
    out += referer;
    out += "\" \"";
    out += visitor.agent;
    // The LF must stay the last character: endLine in the program replaces it when CR LF is asked
    // for.
    out += "\"\n";
}
