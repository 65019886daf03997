// hvbench_tail FILE N: time to read and encode the service's tail of N bytes, chunk by chunk, next to
// `tail -c N FILE > /dev/null` on the same (warm) file, and this process's peak resident memory.
#include "BenchCommon.h"
#include "service/LogTailStream.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>

// Times two ways of reading the last N bytes of a file: a spawned tail process and LogTailStream
// inside this process. The two alternate for five rounds and the smallest time of each is kept, so
// a first round slowed by a cold file drops out of the result.
extern char** environ;

namespace {

double timeTail(const char* path, const char* n)
{
    // The measured time includes starting the process and waiting for it to end, not just the
    // reading.
    const double start = bench::now();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Descriptor 1 of the child is opened on /dev/null, so the output costs no terminal or pipe
    // traffic.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    char* argv[] = {const_cast<char*>("tail"), const_cast<char*>("-c"), const_cast<char*>(n),
                    const_cast<char*>(path), nullptr};
    if (posix_spawnp(&pid, "tail", &actions, nullptr, argv, environ) != 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    posix_spawn_file_actions_destroy(&actions);
    return bench::now() - start;
}

double timeService(const char* path, long long n, long long& encoded)
{
    const double start = bench::now();
    LogTailStream stream;
    if (!stream.open(path, n))
        return -1;
    // Reset on each call, so after five rounds the caller holds the length of one pass, not the
    // sum. Chunks are counted and dropped, never collected.
    encoded = 0;
    while (!stream.atEnd())
        encoded += stream.nextChunk().size();
    return bench::now() - start;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: hvbench_tail FILE N\n");
        return 2;
    }
    const char* path = argv[1];
    const long long n = std::atoll(argv[2]);
    double bestTail = 1e9, bestService = 1e9;
    long long encoded = 0;
    for (int round = 0; round < 5; ++round) {
        bestTail = std::min(bestTail, timeTail(path, argv[2]));
        bestService = std::min(bestService, timeService(path, n, encoded));
    }
    // The chunk count is calculated: 12000 encoded bytes give 2 + 1 = 3, and exactly 10000 also
    // give 3, the last one empty.
    std::printf("tail read+encode: N=%lld bytes, %lld encoded bytes in %lld chunks\n", n, encoded,
                encoded / 5000 + 1);
    std::printf("  service stream: %.3f s (best of 5)\n", bestService);
    std::printf("  tail -c:        %.3f s (best of 5)\n", bestTail);
    std::printf("  ratio service / tail -c: %.2f (goal <= 1.5)\n", bestService / bestTail);
    std::printf("  peak resident memory of the reader: %.1f MB\n", double(bench::peakResidentKb()) / 1024);
    return 0;
}
