#include "client/log/GrowingLogText.h"
#include "client/log/LogSnapshot.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include <sys/resource.h>

namespace {

struct Held {
    std::shared_ptr<const TextBlock> owner;
    QByteArrayView view;
    QByteArray expected;
};

QByteArray randomBytes(std::mt19937& random, qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (char& c : bytes)
        c = char("abc\r\n"[random() % 5]);
    return bytes;
}

// Grows, cuts and shortens the text at random against a plain copy, holding snapshots' views of
// it: each view reads what it read when taken, through moves to new blocks, front cuts, a chopped
// end written again, and pages given back.
TEST(GrowingLogText, ViewsStayTrueWhileTheTextGrowsMovesAndIsCut)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    for (const bool inFiles : {true, false}) {
        std::mt19937 random(inFiles ? 7 : 8);
        GrowingLogText text;
        text.setStorage(folder.path(), inFiles);
        text.clear(200 * 1024);
        QByteArray model;
        std::vector<Held> held;
        bool sawFile = false;
        for (int step = 0; step < 400; ++step) {
            const int what = int(random() % 10);
            if (what < 6) {
                // Pieces up to 40 KB: the text outgrows its first block several times.
                const QByteArray piece = randomBytes(random, qsizetype(random() % 40000) + 1);
                text.append(piece);
                model += piece;
            } else if (what == 6) {
                const qsizetype n = qsizetype(random() % quint32(model.size() / 2 + 1));
                text.removeFront(n);
                model.remove(0, n);
            } else if (what == 7) {
                // The end replaced: a line that went on, written over what a view may hold.
                const qsizetype n = qsizetype(random() % 3);
                text.chop(n);
                model.chop(n);
            } else {
                Held h;
                h.view = text.share(&h.owner);
                h.expected = model;
                held.push_back(std::move(h));
                if (held.size() > 6)
                    held.erase(held.begin() + qsizetype(random() % held.size()));
            }
            sawFile = sawFile || text.inFile();
            ASSERT_TRUE(text.view() == model) << "step " << step << " files " << inFiles;
            for (const Held& h : held) {
                if (step % 50 == 0)
                    h.owner->dropPages(0, h.owner->capacity());
                ASSERT_TRUE(h.view == h.expected) << "step " << step << " files " << inFiles;
            }
        }
        EXPECT_EQ(sawFile, inFiles);
        EXPECT_TRUE(text.takeFault().isEmpty());
    }
}

// A snapshot of a text on disk reads its lines after a pass gave its pages back.
TEST(GrowingLogText, ASnapshotOnDiskReadsTheSameAfterItsPagesWentBack)
{
    QTemporaryDir folder;
    GrowingLogText text;
    text.setStorage(folder.path());
    QByteArray whole;
    for (int i = 0; i < 200000; ++i)
        whole += "line " + QByteArray::number(i) + "\r\n";
    text.append(whole);
    ASSERT_TRUE(text.inFile());
    std::shared_ptr<const TextBlock> owner;
    const QByteArrayView view = text.share(&owner);
    const LogSnapshotPtr log = LogSnapshot::fromShared(owner, view);
    ASSERT_EQ(log->lineCount(), 200001);
    log->dropPages(0, log->text().size());
    for (int i : {0, 1, 99999, 199999})
        EXPECT_EQ(log->line(i), "line " + QByteArray::number(i)) << i;
    EXPECT_TRUE(log->text() == whole);
}

// A disk that takes no more (here the file size limit) moves the text to memory: nothing written
// before or after is lost, a snapshot taken before still reads its text, and the reason is told.
TEST(GrowingLogText, AFullDiskKeepsTheTextInMemoryAndSaysWhy)
{
    QTemporaryDir folder;
    GrowingLogText text;
    text.setStorage(folder.path());
    text.clear(4 * 1024 * 1024);
    const QByteArray first = QByteArray(600 * 1024, 'a') + "\r\n";
    text.append(first);
    ASSERT_TRUE(text.inFile());
    std::shared_ptr<const TextBlock> owner;
    const QByteArrayView seen = text.share(&owner);

    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    rlimit small = before;
    small.rlim_cur = 1024 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    QByteArray model = first;
    for (int i = 0; i < 20; ++i) {
        const QByteArray piece = QByteArray(100 * 1024, char('b' + i % 20)) + "\r\n";
        text.append(piece);
        model += piece;
    }
    setrlimit(RLIMIT_FSIZE, &before);

    EXPECT_TRUE(text.view() == model);
    EXPECT_FALSE(text.inFile());
    EXPECT_TRUE(seen == first);
    const QString fault = text.takeFault();
    EXPECT_TRUE(fault.startsWith(folder.path())) << qPrintable(fault);
    EXPECT_TRUE(text.takeFault().isEmpty());   // told once
    // A new text tries the disk again.
    text.clear(4 * 1024 * 1024);
    text.append(first);
    EXPECT_TRUE(text.inFile());
    EXPECT_TRUE(text.view() == first);
}

}  // namespace
