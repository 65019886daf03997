/*
 * Condenses one fstat of an open descriptor into a value that can be compared with an earlier one.
 */
#include "service/LogFileState.h"

#include <sys/stat.h>

std::optional<LogFileState> LogFileState::of(int fd)
{
    struct stat st{};
    if (fd < 0 || ::fstat(fd, &st) != 0)
        return std::nullopt;
    LogFileState state;
    state.device = st.st_dev;
    state.inode = st.st_ino;
    state.size = st.st_size;
    // 2 s and 5 ns give 2000000005.
    state.modifiedNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return state;
}
