/*
 * Exercises UniqueFd on real kernel descriptors: a test opens a pipe, wraps one or both ends, and
 * asks the kernel whether the numbers are still open after a reset, a move, a release or a scope
 * end.
 */
#include "base/UniqueFd.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace {

bool isOpen(int fd)
{
    // F_GETFD only reads flags, so the probe changes nothing; on a closed number it fails and
    // returns -1. Probe before opening anything else, because the kernel reuses freed numbers.
    return ::fcntl(fd, F_GETFD) != -1;
}

// Two fresh descriptors of a pipe, so each test can watch real closes.
struct Pipe {
    int r = -1;
    int w = -1;
    Pipe()
    {
        int fds[2];
        EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
        r = fds[0];
        w = fds[1];
    }
};

TEST(UniqueFd, ClosesAtScopeEndAndOnReset)
{
    Pipe p;
    {
        UniqueFd a(p.r);
        UniqueFd b(p.w);
        EXPECT_TRUE(a.isValid());
        EXPECT_EQ(a.get(), p.r);
        b.reset();
        EXPECT_FALSE(isOpen(p.w));
        EXPECT_FALSE(b);
        EXPECT_TRUE(isOpen(p.r));
    }
    EXPECT_FALSE(isOpen(p.r));
}

TEST(UniqueFd, MoveHandsOverOwnershipOnce)
{
    Pipe p;
    UniqueFd a(p.r);
    UniqueFd b(std::move(a));
    EXPECT_FALSE(a.isValid());
    EXPECT_EQ(b.get(), p.r);

    UniqueFd c(p.w);
    c = std::move(b);   // closes the write end it held, takes the read end
    EXPECT_FALSE(isOpen(p.w));
    EXPECT_EQ(c.get(), p.r);
    EXPECT_TRUE(isOpen(p.r));
}

TEST(UniqueFd, ReleaseLeavesTheDescriptorOpen)
{
    Pipe p;
    int fd;
    {
        UniqueFd a(p.r);
        fd = a.release();
        EXPECT_FALSE(a.isValid());
    }
    EXPECT_TRUE(isOpen(fd));
    ::close(fd);
    ::close(p.w);
}

}  // namespace
