// Logs of several servers, each a text of any bytes arriving one after another (grown, cut, replaced):
// the merged log and a gathered "NAME<TAB>line" file always hold whole lines, one server per line,
// counts that add up, and snapshots that continue the previous one when they say so.
#include "client/log/LogIndex.h"
#include "client/log/MergedLog.h"
#include "client/log/ServerPrefixedLog.h"

#include <cstdint>
#include <cstdlib>
#include <numeric>

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

void checkServers(const LogSnapshot& log, const LineServers& servers)
{
    const QByteArray& text = log.text();
    check(text.isEmpty() || text.endsWith("\r\n"));
    check(servers.lineCount() == (text.isEmpty() ? 0 : log.lineCount() - 1));
    std::vector<qsizetype> counts(std::size_t(servers.serverCount()), 0);
    for (qsizetype i = 0; i < servers.lineCount(); ++i) {
        const int server = servers.serverOf(i);
        check(server >= -1 && server < servers.serverCount());
        if (server >= 0)
            ++counts[std::size_t(server)];
    }
    check(counts == servers.counts());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    MergedLog merged;
    merged.setServers({"a", "b", "c"});
    ServerPrefixedLog gathered;
    LogIndex index;
    LogIndex gatheredIndex;
    QByteArray texts[3];
    // Pieces split at 0xFF: the first byte picks the server and what happens to its text (grows,
    // loses its front, is replaced); the rest is the bytes.
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    for (const QByteArray& piece : input.split('\xff')) {
        if (piece.isEmpty())
            continue;
        const int server = (unsigned char)piece[0] % 3;
        const int action = ((unsigned char)piece[0] / 3) % 3;
        QByteArray bytes = piece.sliced(1);
        bytes.replace("\n", "\r\n");
        QByteArray& text = texts[server];
        qsizetype dropped = 0;
        if (action == 0) {
            text += bytes;
        } else if (action == 1) {
            const qsizetype cut = text.indexOf("\r\n");
            dropped = cut < 0 ? 0 : cut + 2;
            text = text.mid(dropped) + bytes;
        } else {
            text = bytes;
        }
        const LogSnapshotPtr log = LogSnapshot::fromText(text);
        const MergedLog::Update update = merged.take(server, log, action == 2 && !text.isEmpty());
        if (update.changed) {
            const LogIndex::Change change = update.appended
                ? index.updateAppended(merged.snapshot(), update.droppedBytes, update.keptBytes)
                : index.update(merged.snapshot());
            (void)change;
            check(index.lineCount() == merged.snapshot()->lineCount());
        }
        checkServers(*merged.snapshot(), *merged.servers());
        if (server == 0) {
            const ServerPrefixedLog::Update g = gathered.take(log, false);
            if (g.changed) {
                if (g.appended)
                    gatheredIndex.updateAppended(gathered.snapshot(), g.droppedBytes, g.keptBytes);
                else
                    gatheredIndex.update(gathered.snapshot());
                check(gatheredIndex.lineCount() == gathered.snapshot()->lineCount());
            }
            checkServers(*gathered.snapshot(), *gathered.servers());
        }
    }
    return 0;
}
