// hvbench_notice PORT FILE COUNT: time from an append to FILE to the arrival of "lupd", COUNT times,
// fetching the (one-byte) tail after each notice as a client does.
#include "BenchCommon.h"
#include "protocol/Protocol.h"

#include <fcntl.h>

#include <algorithm>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

bool fetch(bench::Client& client)
{
    // N = 0: the tail is the file's last byte, a line break, encoded as one marker.
    client.send(protocol::kSendLog);
    if (client.read(5 + 6) != protocol::logDataMessage(protocol::kLineBreakMarker))
        return false;
    client.send(protocol::kNextChunk);
    return client.read(4) == protocol::kLogEnd;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: hvbench_notice PORT FILE COUNT\n");
        return 2;
    }
    const int port = std::atoi(argv[1]);
    const char* path = argv[2];
    const int count = std::atoi(argv[3]);
    const int fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT, 0644);
    (void)!::write(fd, "first\n", 6);
    bench::Client client;
    if (fd < 0 || !client.connectTo(port)) {
        std::fprintf(stderr, "hvbench_notice: cannot open the log or connect\n");
        return 1;
    }
    client.send(protocol::configMessage(0, path));
    if (client.read(4) != protocol::kConfigAccepted || !fetch(client)) {
        std::fprintf(stderr, "hvbench_notice: configuration or first fetch failed\n");
        return 1;
    }
    std::vector<double> latencies;
    const char line[] = "198.51.7.9 - - [15/Dec/2026:02:00:00 +0000] \"GET / HTTP/1.1\" 200 512 \"-\" \"bench\"\n";
    for (int i = 0; i < count; ++i) {
        // Appends land at random points of the watcher's 500 ms period.
        std::this_thread::sleep_for(std::chrono::milliseconds(100 + std::rand() % 400));
        const double start = bench::now();
        (void)!::write(fd, line, sizeof line - 1);
        if (client.read(4) != protocol::kLogUpdated) {
            std::fprintf(stderr, "hvbench_notice: no lupd after append %d\n", i);
            return 1;
        }
        latencies.push_back(bench::now() - start);
        if (!fetch(client)) {
            std::fprintf(stderr, "hvbench_notice: fetch after notice %d failed\n", i);
            return 1;
        }
    }
    std::sort(latencies.begin(), latencies.end());
    std::printf("change-notice latency over %d appends: median %.0f ms, max %.0f ms (goal: median < 600 ms)\n",
                count, latencies[latencies.size() / 2] * 1000, latencies.back() * 1000);
    return 0;
}
