/*
 * Makes real changes in a temporary directory and checks the bits a FolderWatch reports for them.
 * SetUp installs a callback that queues each report in m_events, and the tests run the Qt event
 * loop until a report, a bit or a number of ticks has come. That nothing is reported is checked
 * only after a few ticks, because an empty queue right after a change proves nothing.
 */
#include "service/FolderWatch.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdio.h>

#include <functional>

namespace {

// Only a wait that fails takes this long; the others return as soon as their condition holds.
constexpr int kTimeoutMs = 20000;
constexpr int kTickMs = 50;

class WatcherTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_watcher.onChangeDetected = [this](int bits) { m_events.append(bits); };
    }

    // Creates the file when it is missing, so the same call makes a new name or a mere size
    // change, depending on what is there. The file is closed on return, so the bytes have left
    // QFile's buffer before a test waits. A failed ASSERT here leaves only this helper, not the
    // test.
    void append(const QString& name, const QByteArray& bytes)
    {
        QFile f(m_dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write(bytes);
    }

    // Runs the loop until the watcher has looked `n` more times, so a change it would report has been.
    bool waitTicks(int n)
    {
        // The target is relative to the count now: at tick 7, waitTicks(3) returns at tick 10. The
        // comparison is >= because the count may pass the target between two looks.
        const quint64 until = m_watcher.tickCount() + quint64(n);
        return QTest::qWaitFor([&] { return m_watcher.tickCount() >= until; }, kTimeoutMs);
    }

    // Takes the oldest report out of the queue, so successive calls see successive reports. A
    // timeout gives 0, which has no bit set and so fails the caller's bit check.
    int waitForEvent()
    {
        if (!QTest::qWaitFor([this] { return !m_events.isEmpty(); }, kTimeoutMs))
            return 0;
        return m_events.takeFirst();
    }

    // Whether an event carrying `bit` arrives (events of several ticks may come first).
    bool waitForBit(int bit)
    {
        // Looks through the whole queue and removes nothing, so a bit from an earlier change
        // counts too. Clear m_events before a change whose own bit matters.
        return QTest::qWaitFor([&] {
            for (int bits : m_events)
                if (bits & bit)
                    return true;
            return false;
        }, kTimeoutMs);
    }

    QTemporaryDir m_dir;
    FolderWatch m_watcher;
    QList<int> m_events;
};

TEST_F(WatcherTest, BitsForEachKindOfChange)
{
    // Must exist before the watch starts, so that the later append changes its size but adds no
    // name.
    append("a.log", "first\n");
    ASSERT_TRUE(m_watcher.StartWatch(m_dir.path(), kTickMs, false, false));

    append("b.log", "new file\n");
    EXPECT_TRUE(waitForEvent() & FolderWatch::kFileNameChanged);

    append("a.log", "more\n");
    const int modify = waitForEvent();
    // Comparing with both bits demands both; a bare & would pass with either one.
    EXPECT_EQ(modify & (FolderWatch::kSizeChanged | FolderWatch::kWriteTimeChanged),
              FolderWatch::kSizeChanged | FolderWatch::kWriteTimeChanged);
    EXPECT_FALSE(modify & FolderWatch::kDirNameChanged);

    ASSERT_TRUE(QDir(m_dir.path()).mkdir("sub"));
    const int dir = waitForEvent();
    EXPECT_TRUE(dir & FolderWatch::kDirNameChanged);
    EXPECT_FALSE(dir & FolderWatch::kFileNameChanged);

    ASSERT_TRUE(waitTicks(3));
    EXPECT_TRUE(m_events.isEmpty()) << "a burst is reported once";
}

TEST_F(WatcherTest, ChangesWhileSuspendedAreReportedOnceAfterResuming)
{
    ASSERT_TRUE(m_watcher.StartWatch(m_dir.path(), kTickMs, true, false));
    EXPECT_TRUE(m_watcher.SuspendWatch());
    append("a.log", "one\n");
    append("a.log", "two\n");
    // Ticks have to go on counting during suspension, or this wait would time out.
    ASSERT_TRUE(waitTicks(3));
    EXPECT_TRUE(m_events.isEmpty());
    m_watcher.setSuspendWatch(false);
    EXPECT_TRUE(waitForEvent() & FolderWatch::kSizeChanged);
    ASSERT_TRUE(waitTicks(3));
    EXPECT_TRUE(m_events.isEmpty());
}

TEST_F(WatcherTest, SecondStartReplacesTheFirst)
{
    QTemporaryDir second;
    ASSERT_TRUE(m_watcher.StartWatch(m_dir.path(), kTickMs, false, false));
    ASSERT_TRUE(m_watcher.StartWatch(second.path(), kTickMs, false, false));
    EXPECT_EQ(m_watcher.watchedDirectory(), second.path());

    append("old.log", "ignored\n");
    ASSERT_TRUE(waitTicks(3));
    EXPECT_TRUE(m_events.isEmpty()) << "the first directory is no longer watched";

    QFile f(second.filePath("new.log"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
    f.close();
    EXPECT_TRUE(waitForEvent() & FolderWatch::kFileNameChanged);
}

// The watched folder leaves its path and a folder comes back there (at once, or later with its
// parents): the new folder is watched, the old one no longer.
TEST_F(WatcherTest, FolderThatLeavesItsPathIsWatchedAgainWhenOneIsThere)
{
    QDir root(m_dir.path());
    const struct {
        const char* name;
        // Returns void because the ASSERT macros need that; a failed one ends the lambda, and the
        // loop below goes on.
        std::function<void()> replace;
    } cases[] = {
        {"renamed away, made anew",
         [&] {
             ASSERT_TRUE(root.rename("a/b", "a/b.old"));
             ASSERT_TRUE(root.mkpath("a/b"));
         }},
        {"deleted, made anew",
         [&] {
             ASSERT_TRUE(QDir(root.filePath("a/b")).removeRecursively());
             ASSERT_TRUE(root.mkpath("a/b"));
         }},
        {"exchanged with another folder",
         [&] {
             // RENAME_EXCHANGE swaps the two folders in one step, so a/b is never missing from its
             // path and only the folder behind it differs.
             ASSERT_TRUE(root.mkpath("a/other"));
             ASSERT_EQ(::renameat2(AT_FDCWD, QFile::encodeName(root.filePath("a/other")).constData(), AT_FDCWD,
                                   QFile::encodeName(root.filePath("a/b")).constData(), RENAME_EXCHANGE),
                       0);
         }},
        {"parent deleted, both made anew after a tick",
         [&] {
             ASSERT_TRUE(QDir(root.filePath("a")).removeRecursively());
             // The deletion must have been reported before the folder returns, which makes this
             // the case of a path that stays empty for some ticks.
             EXPECT_TRUE(waitForBit(FolderWatch::kDirNameChanged));
             ASSERT_TRUE(waitTicks(3));
             ASSERT_TRUE(root.mkpath("a/b"));
         }},
    };
    for (const auto& c : cases) {
        // Succeeds on the first pass too, since removing a missing folder counts as success. Later
        // it also clears a/b.old, so one case leaves nothing for the next.
        ASSERT_TRUE(QDir(root.filePath("a")).removeRecursively());
        ASSERT_TRUE(root.mkpath("a/b"));
        append("a/b/access.log", "first\n");
        ASSERT_TRUE(m_watcher.StartWatch(root.filePath("a/b"), kTickMs, false, false)) << c.name;
        c.replace();
        EXPECT_TRUE(waitForBit(FolderWatch::kDirNameChanged)) << c.name;
        // Lets late reports of the replacement come in before the queue is cleared, so the size
        // bit awaited next belongs to the append.
        ASSERT_TRUE(waitTicks(3));
        m_events.clear();
        append("a/b/access.log", "in the folder now there\n");
        EXPECT_TRUE(waitForBit(FolderWatch::kSizeChanged)) << c.name;
        ASSERT_TRUE(waitTicks(3));
        m_events.clear();
        if (root.exists("a/b.old")) {
            append("a/b.old/access.log", "in the old folder\n");
            ASSERT_TRUE(waitTicks(3));
            EXPECT_TRUE(m_events.isEmpty()) << c.name << ": the old folder is not watched any more";
        }
    }
}

TEST_F(WatcherTest, MissingDirectoryFailsAndStopEndsReports)
{
    EXPECT_FALSE(m_watcher.StartWatch(m_dir.filePath("missing"), kTickMs, false, false));
    EXPECT_FALSE(m_watcher.isWatching());

    ASSERT_TRUE(m_watcher.StartWatch(m_dir.path(), kTickMs, false, false));
    m_watcher.StopWatch();
    EXPECT_FALSE(m_watcher.isWatching());
    append("a.log", "x\n");
    // A new watch does not report what happened while stopped: the first report is the new folder's
    // alone, without the size bit of the stopped watch's change.
    ASSERT_TRUE(m_watcher.StartWatch(m_dir.path(), kTickMs, false, false));
    ASSERT_TRUE(waitTicks(2));
    EXPECT_TRUE(m_events.isEmpty());
    ASSERT_TRUE(QDir(m_dir.path()).mkdir("witness"));
    // Compared whole, not masked, so any additional bit fails the test.
    EXPECT_EQ(waitForEvent(), FolderWatch::kDirNameChanged);
}

}  // namespace
