// hvbench_transfer PORT FILE N: a client receives the tail of N bytes of FILE from a running service,
// chunk by chunk over loopback, and reports the throughput.
#include "BenchCommon.h"
#include "protocol/Protocol.h"

#include <cstdlib>

// Measures one chunked download over a single connection. The encoded length is worked out from
// the local file first, because the client needs to know how many bytes to ask for in every read;
// the file must therefore be readable here and stay unchanged during the run. After that, each
// chunk is checked and acknowledged until a short one ends the loop.
int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: hvbench_transfer PORT FILE N\n");
        return 2;
    }
    const int port = std::atoi(argv[1]);
    const char* path = argv[2];
    const long long n = std::atoll(argv[3]);
    const long long encoded = bench::encodedTailLength(path, n);
    bench::Client client;
    if (!client.connectTo(port)) {
        std::fprintf(stderr, "hvbench_transfer: cannot connect to port %d\n", port);
        return 1;
    }
    client.send(protocol::configMessage(n, path));
    if (client.read(4) != protocol::kConfigAccepted) {
        std::fprintf(stderr, "hvbench_transfer: configuration refused\n");
        return 1;
    }
    // The clock starts after the configuration is accepted, so connecting and setup are left out
    // of the throughput.
    const double start = bench::now();
    client.send(protocol::kSendLog);
    long long received = 0, chunks = 0;
    for (long long left = encoded;; left -= protocol::kChunkSize) {
        // Full chunks until less than one is left; the lower bound of 0 keeps the read size from
        // going negative.
        const qsizetype size = qsizetype(std::min<long long>(std::max(left, 0LL), protocol::kChunkSize));
        const QByteArray message = client.read(5 + size);
        if (message.size() != 5 + size || !message.startsWith("logd ")) {
            std::fprintf(stderr, "hvbench_transfer: unexpected message after %lld chunks\n", chunks);
            return 1;
        }
        received += size;
        ++chunks;
        client.send(protocol::kNextChunk);
        // A short chunk ends the transfer. When the length is an exact multiple of kChunkSize, one
        // more chunk with an empty payload is expected first.
        if (size < protocol::kChunkSize)
            break;
    }
    if (client.read(4) != protocol::kLogEnd) {
        std::fprintf(stderr, "hvbench_transfer: no log. at the end\n");
        return 1;
    }
    const double seconds = bench::now() - start;
    // Only payload is counted, without the 5-byte headers, and 1 MB is 1e6 bytes: 50,000,000 bytes
    // in 0.5 s print as 100.0 MB/s.
    std::printf("transfer over loopback: %lld encoded bytes in %lld chunks, %.2f s, %.1f MB/s\n", received, chunks,
                seconds, double(received) / 1e6 / seconds);
    return 0;
}
