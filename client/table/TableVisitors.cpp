#include "client/table/TableVisitors.h"

#include "client/log/DecodeLogLine.h"
#include "client/table/TableRow.h"
#include "client/colors/modUserColor.h"

#include <string_view>
#include <unordered_map>

std::vector<std::int32_t> NumberVisitors(const LogSnapshot& snapshot, qsizetype firstLine, qsizetype lineCount)
{
    std::vector<std::int32_t> numbers(std::size_t(lineCount), -1);
    // Hosts seen in this pass, as views into the snapshot: the shared list is asked only once per
    // host, and in order of first appearance, so it hands out the same numbers.
    std::unordered_map<std::string_view, std::int32_t> seen;
    bool restarted = false;
    for (qsizetype i = 0; i < lineCount; ++i) {
        const QByteArrayView host = LocateLogHost(snapshot.line(firstLine + i));
        if (!IsDottedHost(host))
            continue;
        const std::string_view key(host.data(), std::size_t(host.size()));
        auto it = seen.find(key);
        if (it == seen.end()) {
            const std::int32_t n = modUserColor::GetUserIndex(restarted ? 1 : 0, host.toByteArray());
            restarted = true;
            it = seen.emplace(key, n).first;
        }
        numbers[std::size_t(i)] = it->second;
    }
    return numbers;
}
