// Makes realistic access-log lines in the combined format (many visitors with public IPv4 addresses
// from many regions, paths, sizes from bytes to gigabytes, 304 answers with "-", real-looking user
// agents, some POST and HEAD requests). Plain C++; one generator per thread.
#pragma once

#include <cstdint>
#include <ctime>
#include <random>
#include <string>
#include <vector>

class SampleLogGenerator {
public:
    explicit SampleLogGenerator(uint64_t seed, int visitors = 600);

    // Appends one line, ended by "\n", for a request made at `when` (UTC).
    void appendLine(std::string& out, std::time_t when);

    // A public IPv4 address in dotted form (never private, loopback, shared, test or multicast).
    std::string publicAddress();

private:
    struct Visitor {
        std::string address;
        const char* agent;
    };
    const Visitor& pickVisitor();
    const std::string& timeText(std::time_t when);

    std::mt19937_64 m_rng;
    std::vector<Visitor> m_visitors;
    std::time_t m_cachedTime = -1;
    std::string m_cachedTimeText;
};
