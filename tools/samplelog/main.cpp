// hvsamplelog: appends realistic access-log lines to a file, either at a steady rate until stopped
// or a fixed amount at once (for tests and benchmarks).
#include "protocol/ProgramVersion.h"
#include "tools/samplelog/SampleLogGenerator.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>

namespace {

// Set by the signal handler and polled by the steady-rate loop. This type may be written from a
// handler, which does nothing else, so writing and closing stay in main.
volatile sig_atomic_t g_stop = 0;

extern "C" void onStopSignal(int)
{
    g_stop = 1;
}

void usage(FILE* to = stderr)
{
    std::fprintf(to,
                 "usage: hvsamplelog [--rate LINES_PER_SECOND] [--lines N | --bytes SIZE] [--crlf] [--seed S] FILE\n"
                 "  --rate R      append R lines a second (default 2) until Ctrl-C\n"
                 "  --lines N     append N lines at once and exit\n"
                 "  --bytes SIZE  append lines until SIZE bytes were added (suffix K, M or G) and exit\n"
                 "  --crlf        end lines with CR LF instead of LF\n"
                 "  --seed S      random seed, for repeatable output\n"
                 "  -h, --help    show this help\n"
                 "  --version     show the version\n");
}

// Reads a decimal number with an optional K, M or G in powers of 1024: "4K" gives 4096. The value
// may be changed even when the result is false.
bool parseCount(const char* text, unsigned long long& value)
{
    char* end = nullptr;
    errno = 0;
    value = std::strtoull(text, &end, 10);
    // strtoull reports overflow through errno, which is why it is cleared first. It also accepts
    // "-1" and wraps it to a huge number, hence the check for the sign.
    if (errno != 0 || end == text || text[0] == '-')
        return false;
    unsigned long long scale = 1;
    if (*end == 'K' || *end == 'k')
        scale = 1ull << 10;
    else if (*end == 'M' || *end == 'm')
        scale = 1ull << 20;
    else if (*end == 'G' || *end == 'g')
        scale = 1ull << 30;
    else if (*end != '\0')
        return false;
    // Refuses text after the suffix, such as "1KB". Without a suffix, end already points at the
    // final NUL and end[1] must not be read.
    if (scale != 1 && end[1] != '\0')
        return false;
    value *= scale;
    return true;
}

// Repeats until everything is written, as write may take only part of the data. Empty data
// succeeds without a call.
bool writeAll(int fd, const std::string& data)
{
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        // Zero counts as failure too, otherwise the loop could spin without progress.
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

// Expects a buffer that ends in LF: "x\n" becomes "x\r\n". An empty buffer is not allowed with
// crlf.
void endLine(std::string& buffer, bool crlf)
{
    if (crlf) {
        buffer.back() = '\r';
        buffer += '\n';
    }
}

}  // namespace

int main(int argc, char** argv)
{
    double rate = 2;
    unsigned long long lines = 0, bytes = 0;
    bool byLines = false, byBytes = false;  // a fixed amount was asked for, zero included
    bool crlf = false;
    // The process id makes two runs started in the same second differ.
    unsigned long long seed = static_cast<unsigned long long>(std::time(nullptr)) ^ (unsigned long long)getpid();
    const char* path = nullptr;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // An option given last without its value matches no branch that needs one and ends at the
        // usage text.
        const bool hasValue = i + 1 < argc;
        if (arg == "--rate" && hasValue) {
            rate = std::atof(argv[++i]);
            // Written as a negation so that NaN is refused as well. Text that is no number reads
            // as 0 and is refused too.
            if (!(rate > 0 && rate <= 1e6)) {
                std::fprintf(stderr, "hvsamplelog: --rate must be above 0\n");
                return 2;
            }
        } else if (arg == "--lines" && hasValue) {
            if (!parseCount(argv[++i], lines)) {
                usage();
                return 2;
            }
            byLines = true;
        } else if (arg == "--bytes" && hasValue) {
            if (!parseCount(argv[++i], bytes)) {
                usage();
                return 2;
            }
            byBytes = true;
        } else if (arg == "--seed" && hasValue) {
            if (!parseCount(argv[++i], seed)) {
                usage();
                return 2;
            }
        } else if (arg == "--crlf") {
            crlf = true;
        } else if (arg == "-h" || arg == "--help") {
            usage(stdout);
            return 0;
        } else if (arg == "--version") {
            protocol::printProgramVersion("hvsamplelog");
            return 0;
        } else if (!arg.empty() && arg[0] != '-' && !path) {
            path = argv[i];
        } else {
            usage();
            return 2;
        }
    }
    if (!path) {
        usage();
        return 2;
    }
    // Appending keeps what the file already holds and puts each write at its current end.
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) {
        std::fprintf(stderr, "hvsamplelog: cannot open %s: %s\n", path, std::strerror(errno));
        return 1;
    }
    SampleLogGenerator generator(seed);
    std::string buffer;

    if (byLines || byBytes) {
        // Requests spread over the past, about two a second, ending now.
        const unsigned long long estimate = byLines ? lines : bytes / 200 + 1;
        // Two lines share a second, so 1000 lines start 500 seconds ago. For a byte target the
        // line count is guessed at 200 bytes a line, so the last time is only roughly now.
        std::time_t when = std::time(nullptr) - std::time_t(estimate / 2);
        unsigned long long written = 0, count = 0;
        // Twice the flush threshold, so the buffer does not have to grow when a line crosses 1
        // MiB.
        buffer.reserve(1 << 21);
        // When both amounts are given, the line count decides.
        while ((byLines && count < lines) || (!byLines && written < bytes)) {
            const size_t before = buffer.size();
            generator.appendLine(buffer, when);
            endLine(buffer, crlf);
            // Counted after endLine, so an added CR is included. Lines are never cut, so a byte
            // target is met or slightly passed.
            written += buffer.size() - before;
            ++count;
            if (count % 2 == 0)
                ++when;
            if (buffer.size() >= (1u << 20)) {
                if (!writeAll(fd, buffer)) {
                    std::fprintf(stderr, "hvsamplelog: write failed: %s\n", std::strerror(errno));
                    return 1;
                }
                buffer.clear();
            }
        }
        // Writes what remains below the flush threshold.
        if (!writeAll(fd, buffer)) {
            std::fprintf(stderr, "hvsamplelog: write failed: %s\n", std::strerror(errno));
            return 1;
        }
        ::close(fd);
        return 0;
    }

    // Installed only for the endless mode; a fixed amount keeps the default reaction to Ctrl-C.
    struct sigaction action{};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
    const auto period = std::chrono::duration<double>(1.0 / rate);
    auto next = std::chrono::steady_clock::now();
    while (!g_stop) {
        buffer.clear();
        generator.appendLine(buffer, std::time(nullptr));
        endLine(buffer, crlf);
        if (!writeAll(fd, buffer)) {
            std::fprintf(stderr, "hvsamplelog: write failed: %s\n", std::strerror(errno));
            return 1;
        }
        // Advances from the previous due time, not from now, so small delays don't add up: at rate
        // 2 the lines stay due every 0.5 s.
        next += std::chrono::duration_cast<std::chrono::steady_clock::duration>(period);
        const auto now = std::chrono::steady_clock::now();
        if (next < now)
            next = now;  // fell behind (suspended machine): do not write a burst
        // Sleeps at most 100 ms at a time so that a stop request is noticed soon, even at a rate
        // of 0.1 with 10 s between lines.
        while (!g_stop && std::chrono::steady_clock::now() < next)
            std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
                next - std::chrono::steady_clock::now(), std::chrono::milliseconds(100)));
    }
    ::close(fd);
    return 0;
}
