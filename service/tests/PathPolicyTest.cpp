#include "service/PathPolicy.h"

#include "service/OpenWithoutLinks.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdio.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <thread>

namespace {

class PathPolicyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        QDir root(m_root.path());
        ASSERT_TRUE(root.mkpath("allowed/Sub Dir"));
        ASSERT_TRUE(root.mkpath("allowed/Twice"));
        ASSERT_TRUE(root.mkpath("outside"));
        touch("allowed/access.log");
        touch("allowed/Sub Dir/Access.Log");
        touch("allowed/Twice/a.log");
        touch("allowed/Twice/A.log");
        touch("outside/secret.log");
        ASSERT_EQ(::symlink(path("outside/secret.log").constData(), path("allowed/link-out.log").constData()), 0);
        ASSERT_EQ(::symlink(path("allowed/access.log").constData(), path("allowed/link-in.log").constData()), 0);
        ASSERT_EQ(::symlink("/dev/null", path("allowed/null").constData()), 0);
        ASSERT_EQ(::mkfifo(path("allowed/fifo").constData(), 0600), 0);
    }

    QByteArray path(const char* relative) const
    {
        return QFile::encodeName(m_root.path()) + '/' + relative;
    }

    void touch(const char* relative) { writeFile(relative, "x\n"); }

    void writeFile(const char* relative, const QByteArray& content)
    {
        QFile f(QString::fromUtf8(path(relative)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }

    QTemporaryDir m_root;
};

// Both ways of opening beneath the allowed folder: openat2, and the walk of a system without it.
class PathPolicyBothWays : public PathPolicyTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override
    {
        PathPolicyTest::SetUp();
        setOpenat2Allowed(GetParam());
    }
    void TearDown() override { setOpenat2Allowed(true); }
};

INSTANTIATE_TEST_SUITE_P(Openat2, PathPolicyBothWays, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "openat2" : "walk"; });

TEST_P(PathPolicyBothWays, ServesOnlyRegularFilesInsideAllowedFolders)
{
    const PathPolicy policy({QString::fromUtf8(path("allowed"))});
    struct Case {
        const char* name;
        QByteArray received;
        std::optional<QByteArray> resolved;
    } cases[] = {
        {"file inside", path("allowed/access.log"), path("allowed/access.log")},
        {"lower-cased path of a file with capitals", path("allowed/sub dir/access.log").toLower(),
         path("allowed/Sub Dir/Access.Log")},
        {"dot-dot staying inside", path("allowed/Sub Dir/../access.log"), path("allowed/access.log")},
        {"dots and doubled slashes", path("allowed/.//./access.log"), path("allowed/access.log")},
        {"link to a file inside", path("allowed/link-in.log"), std::nullopt},
        {"missing", path("allowed/none.log"), std::nullopt},
        {"outside", path("outside/secret.log"), std::nullopt},
        {"dot-dot leading outside", path("allowed/../outside/secret.log"), std::nullopt},
        {"link pointing outside", path("allowed/link-out.log"), std::nullopt},
        {"directory", path("allowed/Sub Dir"), std::nullopt},
        {"FIFO", path("allowed/fifo"), std::nullopt},
        {"link to a device", path("allowed/null"), std::nullopt},
        {"two names differing only in case", path("allowed/twice/A.LOG").toLower(), std::nullopt},
        {"dot-dot above the root", "/../../" + path("allowed/access.log"), std::nullopt},
        {"the allowed folder itself", path("allowed"), std::nullopt},
        {"NUL byte", path("allowed/access.log") + QByteArray(1, '\0'), std::nullopt},
        {"relative path", "allowed/access.log", std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const Case& c : cases) {
        std::optional<QByteArray> expected = c.resolved;
        if (expected) {
            char buffer[PATH_MAX];
            ASSERT_NE(::realpath(expected->constData(), buffer), nullptr) << c.name;
            expected = QByteArray(buffer);
        }
        EXPECT_EQ(policy.resolve(c.received), expected) << c.name;
        const UniqueFd fd = policy.openLog(c.received);
        EXPECT_EQ(fd.isValid(), expected.has_value()) << c.name;
        EXPECT_EQ(policy.stateOf(c.received).has_value(), expected.has_value()) << c.name;
    }
}

// What is outside the allowed folders is never looked at: a path there, however it is written, is
// refused by its names alone (the old way resolved it first and listed each folder on the way to
// match names without case). Seen by inotify on the outside folder: nothing there is opened.
TEST_P(PathPolicyBothWays, PathsOutsideAreRefusedWithoutLookingAtThem)
{
    ASSERT_TRUE(QDir(m_root.path()).mkpath("outside/Deep Dir"));
    touch("outside/Deep Dir/Secret.log");
    const int inotify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(inotify, 0);
    const UniqueFd owner(inotify);
    for (const char* folder : {"outside", "outside/Deep Dir"})
        ASSERT_GE(::inotify_add_watch(inotify, path(folder).constData(), IN_OPEN | IN_ACCESS), 0);

    const PathPolicy policy({QString::fromUtf8(path("allowed"))});
    const QByteArray received[] = {
        path("outside/deep dir/secret.log"),
        path("allowed/../outside/deep dir/secret.log"),
        path("allowed/link-out.log"),
        path("allowed/Sub Dir/../../outside/secret.log"),
        "/usr/lib/../lib/../lib/x" + path("outside/deep dir/secret.log"),
    };
    for (const QByteArray& r : received) {
        EXPECT_FALSE(policy.resolve(r)) << r.constData();
        EXPECT_FALSE(policy.openLog(r)) << r.constData();
        EXPECT_FALSE(policy.stateOf(r)) << r.constData();
    }
    char events[4096];
    EXPECT_LT(::read(inotify, events, sizeof events), 0) << "something outside was opened";
}

TEST_F(PathPolicyTest, DevicesAreRefusedEvenInsideAnAllowedFolder)
{
    const PathPolicy policy({"/dev"});
    EXPECT_FALSE(policy.resolve("/dev/null"));
    EXPECT_FALSE(policy.resolve("/dev/zero"));
    EXPECT_FALSE(policy.openLog("/dev/null"));
    // Returns at once, no writer needed.
    EXPECT_FALSE(PathPolicy({QString::fromUtf8(path("allowed"))}).openLog(path("allowed/fifo")));
}

TEST_F(PathPolicyTest, AllowedFileAndRootEntries)
{
    EXPECT_TRUE(PathPolicy({QString::fromUtf8(path("outside/secret.log"))}).resolve(path("outside/secret.log")));
    EXPECT_TRUE(PathPolicy({QString::fromUtf8(path("outside/secret.log"))}).openLog(path("outside/secret.log")));
    EXPECT_TRUE(PathPolicy({"/"}).openLog(path("outside/secret.log")));
    EXPECT_FALSE(PathPolicy({QString::fromUtf8(path("outside/secret.log"))}).resolve(path("allowed/access.log")));
    EXPECT_TRUE(PathPolicy({"/"}).resolve(path("outside/secret.log")));
    // A sibling whose name starts like the allowed folder is not inside it.
    ASSERT_TRUE(QDir(m_root.path()).mkpath("allowed-not"));
    touch("allowed-not/x.log");
    EXPECT_FALSE(PathPolicy({QString::fromUtf8(path("allowed"))}).resolve(path("allowed-not/x.log")));
}

// The file `received` names, as the policy opens it: its first bytes, or "" when it is refused.
QByteArray openedText(const PathPolicy& policy, const QByteArray& received)
{
    const UniqueFd fd = policy.openLog(received);
    char buffer[16];
    const ssize_t n = fd ? ::pread(fd.get(), buffer, sizeof buffer, 0) : 0;
    return n > 0 ? QByteArray(buffer, int(n)) : QByteArray();
}

// An allowed folder that is a link when the policy is made is followed then; pointing the link
// elsewhere later changes nothing that is read, under either name.
TEST_F(PathPolicyTest, AllowedFolderGivenAsALinkIsFollowedOnceWhenRead)
{
    writeFile("outside/access.log", "secret\n");
    writeFile("allowed/access.log", "inside\n");
    ASSERT_EQ(::symlink(path("allowed").constData(), path("alink").constData()), 0);
    const PathPolicy policy({QString::fromUtf8(path("alink"))});
    EXPECT_EQ(openedText(policy, path("alink/access.log")), "inside\n");
    EXPECT_EQ(openedText(policy, path("allowed/access.log")), "inside\n");

    // The entry's name keeps naming the folder opened then: the link is not looked at again.
    ASSERT_EQ(::unlink(path("alink").constData()), 0);
    ASSERT_EQ(::symlink(path("outside").constData(), path("alink").constData()), 0);
    EXPECT_EQ(openedText(policy, path("alink/access.log")), "inside\n");
    EXPECT_TRUE(policy.stateOf(path("alink/access.log")));
    EXPECT_EQ(openedText(policy, path("allowed/access.log")), "inside\n");
}

// An allowed folder deleted and made anew at its place is read again (a log folder recreated by
// hand or by a package); made anew as a link, it is not.
TEST_F(PathPolicyTest, AllowedFolderMadeAnewIsReadAgainButNotThroughALink)
{
    const PathPolicy policy({QString::fromUtf8(path("allowed"))});
    EXPECT_EQ(openedText(policy, path("allowed/access.log")), "x\n");
    ASSERT_TRUE(QDir(QString::fromUtf8(path("allowed"))).removeRecursively());
    EXPECT_EQ(openedText(policy, path("allowed/access.log")), "");
    ASSERT_TRUE(QDir(m_root.path()).mkdir("allowed"));
    writeFile("allowed/access.log", "anew\n");
    EXPECT_EQ(openedText(policy, path("allowed/access.log")), "anew\n");

    ASSERT_TRUE(QDir(QString::fromUtf8(path("allowed"))).removeRecursively());
    writeFile("outside/access.log", "secret\n");
    ASSERT_EQ(::symlink(path("outside").constData(), path("allowed").constData()), 0);
    EXPECT_EQ(openedText(policy, path("allowed/access.log")), "");
    EXPECT_FALSE(policy.resolve(path("allowed/access.log")));
}

// One thread keeps exchanging a folder with a link to a folder outside that holds a file of the same
// name; every file opened meanwhile must be the inside one. The folder swapped is a sub-folder of
// the allowed one, the allowed folder itself, or its parent.
TEST_P(PathPolicyBothWays, FolderSwappedForALinkIsNeverFollowed)
{
    QDir root(m_root.path());
    ASSERT_TRUE(root.mkpath("allowed/realdir"));
    ASSERT_TRUE(root.mkpath("secret/realdir"));
    ASSERT_TRUE(root.mkpath("parent/allowed"));
    ASSERT_TRUE(root.mkpath("evil/allowed"));
    writeFile("allowed/realdir/race.log", "inside\n");
    writeFile("allowed/race.log", "inside\n");
    writeFile("parent/allowed/race.log", "inside\n");
    writeFile("secret/race.log", "secret\n");
    writeFile("secret/realdir/race.log", "secret\n");
    writeFile("evil/allowed/race.log", "secret\n");
    ASSERT_EQ(::symlink(path("secret").constData(), path("allowed/swap").constData()), 0);
    ASSERT_EQ(::symlink(path("secret").constData(), path("allowed-swap").constData()), 0);
    ASSERT_EQ(::symlink(path("evil").constData(), path("parent-swap").constData()), 0);
    const struct {
        const char* name;
        const char* allowed;
        const char* swapped;
        const char* link;
        const char* request;
    } cases[] = {
        {"sub-folder", "allowed", "allowed/realdir", "allowed/swap", "allowed/realdir/race.log"},
        {"allowed folder", "allowed", "allowed", "allowed-swap", "allowed/race.log"},
        {"parent of the allowed folder", "parent/allowed", "parent", "parent-swap", "parent/allowed/race.log"},
    };
    for (const auto& c : cases) {
        const PathPolicy policy({QString::fromUtf8(path(c.allowed))});
        std::atomic<bool> stop{false};
        std::thread swapper([&] {
            while (!stop.load())
                ::renameat2(AT_FDCWD, path(c.swapped).constData(), AT_FDCWD, path(c.link).constData(),
                            RENAME_EXCHANGE);
        });
        int opened = 0;
        int leaks = 0;
        // Long enough to catch a check-then-open race many times over on a loaded machine.
        const QDeadlineTimer deadline(3000);
        while (!deadline.hasExpired()) {
            const QByteArray text = openedText(policy, path(c.request));
            if (text.isEmpty())
                continue;
            ++opened;
            if (text == "secret\n")
                ++leaks;
        }
        stop = true;
        swapper.join();
        // Leave the tree as it was for the next case.
        struct stat st{};
        if (::lstat(path(c.swapped).constData(), &st) == 0 && S_ISLNK(st.st_mode))
            ::renameat2(AT_FDCWD, path(c.swapped).constData(), AT_FDCWD, path(c.link).constData(), RENAME_EXCHANGE);
        EXPECT_EQ(leaks, 0) << c.name << ": of " << opened << " files opened";
        EXPECT_GT(opened, 0) << c.name;
    }
}

TEST(PathPolicyParts, DirectoryPart)
{
    EXPECT_EQ(PathPolicy::directoryPart("/var/log/a.log"), QByteArray("/var/log"));
    EXPECT_EQ(PathPolicy::directoryPart("/a.log"), QByteArray("/"));
    EXPECT_EQ(PathPolicy::directoryPart("a.log"), QByteArray());
}

}  // namespace
