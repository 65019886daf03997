// Capabilities, the negotiated request and header lines, credit accounting and body compression.
#include "protocol/Capabilities.h"
#include "protocol/CreditGrant.h"
#include "protocol/CreditWindow.h"
#include "protocol/Deflate.h"
#include "protocol/Protocol.h"
#include "protocol/TransferMessages.h"

#include <gtest/gtest.h>

using namespace protocol;

TEST(Capabilities, AnnouncementAndAnswerRoundTrip)
{
    for (int bits = 0; bits < 4; ++bits) {
        const Capabilities wanted{true, 4194304, bool(bits & 1), bool(bits & 2)};
        const QByteArray line = announcement(wanted);
        EXPECT_EQ(parseAnnouncement(line), wanted) << line.constData();
        const Capabilities granted = grantFor(wanted);
        Capabilities answered = *parseAnswer(answer(granted));
        answered.credit = granted.credit;  // the answer names no number
        EXPECT_EQ(answered, granted);
    }
    EXPECT_EQ(announcement(Capabilities{true, 65536, true, true}), QByteArray("\\can window=65536 zlib since\n"));
    EXPECT_EQ(answer(Capabilities{true, 65536, false, true}), QByteArray("will window since\n"));
    EXPECT_EQ(answer(Capabilities{}), QByteArray("will\n"));
    EXPECT_TRUE(announcement(Capabilities{}).isEmpty());
}

// The announcement rides in the same send as the configuration, ahead of it, so an old service must
// take the two as a configuration and nothing else: no word of today's requests, no key of the
// configuration, no second backslash (today's framer drops unknown text up to a line end or backslash).
TEST(Capabilities, AnnouncementCannotPassForAnOldRequest)
{
    for (int bits = 0; bits < 4; ++bits) {
        const QByteArray line = announcement(Capabilities{true, kMaxCredit, bool(bits & 1), bool(bits & 2)}).toLower();
        for (const char* word : {kConfigure, kSendLog, kNextChunk, kKeyTailLength, kKeyLogPath, kHello, kExit})
            EXPECT_FALSE(line.contains(word)) << line.constData() << " holds " << word;
        EXPECT_EQ(line.count('\\'), 1);
        EXPECT_TRUE(line.endsWith('\n'));
        EXPECT_LT(line.size(), kMaxCapabilityLine);
    }
    // The service's new words are none of the four-letter words an old client knows.
    for (const char* word : {kAnswerWord, kTransferWord, kDataWord, kDeflatedWord, kDoneWord})
        for (const char* old : {kGreetingWord, kConfigAccepted, kConfigRefused, kLogData, kLogEnd, kDisconnect, kLogUpdated})
            EXPECT_NE(QByteArray(word), QByteArray(old));
}

TEST(Capabilities, MalformedLinesAreNotAnnouncements)
{
    const struct {
        const char* name;
        QByteArray line;
        std::optional<Capabilities> expected;
    } cases[] = {
        {"upper case and extra blanks", "\\CAN  Window=100  ZLIB\n", Capabilities{true, 100, true, false}},
        {"unknown words are ignored", "\\can window=5 brotli since\n", Capabilities{true, 5, false, true}},
        {"no window asks for nothing", "\\can zlib\n", Capabilities{false, 0, true, false}},
        {"no line end", "\\can window=5", std::nullopt},
        {"zero credit", "\\can window=0\n", std::nullopt},
        {"credit too large", "\\can window=1073741825\n", std::nullopt},
        {"credit not a number", "\\can window=12a\n", std::nullopt},
        {"another word", "\\cap window=5\n", std::nullopt},
        {"too long", "\\can window=5 " + QByteArray(300, 'x') + "\n", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseAnnouncement(c.line), c.expected) << c.name;
    // A service grants the window only with credit, compression only with the window.
    EXPECT_EQ(grantFor(Capabilities{false, 0, true, true}), Capabilities{});
    EXPECT_EQ(grantFor(Capabilities{true, 9, true, false}, false), (Capabilities{true, 9, false, false}));
    // The follow stream only with incremental fetches.
    EXPECT_EQ(grantFor(Capabilities{true, 9, false, false, true}), (Capabilities{true, 9, false, false, false}));
    EXPECT_EQ(grantFor(Capabilities{true, 9, false, true, true}), (Capabilities{true, 9, false, true, true}));
    EXPECT_EQ(parseAnswer("will window follow\n"), (Capabilities{true, 0, false, false, false}));
    EXPECT_EQ(parseAnswer("will zlib\n"), Capabilities{});
}

TEST(TransferMessages, LinesRoundTripAndMalformedOnesAreRefused)
{
    const FetchRequest since{true, 123456, "803.1a2b.1024.9f8e7d6c"};
    EXPECT_EQ(fetchMessage(since), QByteArray("\\get 123456 803.1a2b.1024.9f8e7d6c\n"));
    EXPECT_EQ(parseFetch(fetchMessage(since)), since);
    EXPECT_EQ(parseFetch("\\get\n"), FetchRequest{});
    const TransferHeader added{true, 100, 4000, 4100, "1.2.3.abc"};
    EXPECT_EQ(transferMessage(added), QByteArray("tail added 100 4000 4100 1.2.3.abc\n"));
    EXPECT_EQ(parseTransfer(transferMessage(added)), added);
    // On the follow stream the copy may keep only the newest of the bytes sent.
    const TransferHeader stream{true, 5000, 4000, 6000, "1.2.3.abc"};
    EXPECT_EQ(parseTransfer(transferMessage(stream)), stream);
    EXPECT_EQ(parseCredit(creditMessage(65536)), 65536);
    EXPECT_EQ(dataMessage(7, "ab\n"), QByteArray("data 7 3\nab\n"));
    EXPECT_EQ(deflatedMessage(7, 300, "xyz"), QByteArray("defl 7 300 3\nxyz"));
    EXPECT_EQ(doneMessage(99), QByteArray("done 99\n"));

    // The follow stream's fetch names the copy's last bytes.
    FetchRequest named{true, 5000, "1.2.3.abc", 4096, checksum("xyz")};
    EXPECT_EQ(parseFetch(fetchMessage(named)), named);
    EXPECT_EQ(fetchMessage(FetchRequest{true, 3, "a", 3, 0xabc}), QByteArray("\\get 3 a 3 abc\n"));
    for (const char* bad : {"\\get 12\n", "\\get 12 ID\n", "\\get -1 a\n", "\\get 1 a b\n", "\\get  1 a\n",
                            "\\get 1 a", "\\get 1 " "a/b\n", "\\get 10 a 11 ff\n", "\\get 9000 a 4097 ff\n",
                            "\\get 10 a 5 fg\n", "\\get 10 a 5 123456789\n", "\\get 10 a 5\n"})
        EXPECT_FALSE(parseFetch(bad)) << bad;
    for (const char* bad : {"\\crd 0\n", "\\crd\n", "\\crd 1 2\n", "\\crd x\n", "\\crd 1234567890123456789\n"})
        EXPECT_FALSE(parseCredit(bad)) << bad;
    for (const char* bad : {"tail whole 1 2 3 a\n",  // a whole transfer starts the copy
                            "tail added 10 4 9 a\n",  // the copy cannot start after its end
                            "tail added 1 9 4 a\n", "tail some 1 1 2 a\n", "tail whole 1 1 2\n"})
        EXPECT_FALSE(parseTransfer(bad)) << bad;
}

TEST(Credit, SenderStaysWithinGrantsAndRefusesAbsurdOnes)
{
    CreditWindow w;
    w.reset(100);
    EXPECT_TRUE(w.canSend());
    w.spend(150);  // one message may overrun what is left
    EXPECT_FALSE(w.canSend());
    EXPECT_TRUE(w.grant(60));
    EXPECT_TRUE(w.canSend());
    EXPECT_FALSE(w.grant(0));
    EXPECT_FALSE(w.grant(kMaxCredit));
    EXPECT_EQ(w.available(), 10);

    // The receiver renews in quarter windows, and the sum of its grants is what it consumed.
    CreditGrant g(1000);
    qint64 granted = 0;
    int grants = 0;
    for (int i = 0; i < 100; ++i) {
        if (const qint64 more = g.consumed(37)) {
            EXPECT_GE(more, 250);
            granted += more;
            ++grants;
        }
    }
    EXPECT_EQ(grants, 3700 / 259);
    EXPECT_LE(3700 - granted, 250);
}

TEST(Deflate, BodiesRoundTripAndDamageIsCaught)
{
    QByteArray log;
    for (int i = 0; i < 2000; ++i)
        log += "10.0.0." + QByteArray::number(i % 50) + " - - [15/Dec/2026:10:00:00 +0000] \"GET /p/" +
               QByteArray::number(i) + " HTTP/1.1\" 200 512\n";
    const std::optional<QByteArray> packed = deflateBody(log);
    ASSERT_TRUE(packed);
    EXPECT_LT(packed->size(), log.size() / 4);
    EXPECT_EQ(inflateBody(*packed, log.size()), log);

    EXPECT_FALSE(inflateBody(*packed, log.size() - 1)) << "more than announced";
    EXPECT_FALSE(inflateBody(*packed, log.size() + 1)) << "fewer than announced";
    EXPECT_FALSE(inflateBody(*packed + "x", log.size())) << "bytes after the end";
    QByteArray damaged = *packed;
    damaged[damaged.size() / 2] = char(damaged[damaged.size() / 2] ^ 0x55);
    EXPECT_FALSE(inflateBody(damaged, log.size()));
    EXPECT_FALSE(inflateBody({}, 0));

    QByteArray noise(4096, Qt::Uninitialized);
    quint32 x = 12345;
    for (char& c : noise)
        c = char((x = x * 1103515245u + 12345u) >> 24);
    EXPECT_FALSE(deflateBody(noise)) << "a body that does not shrink goes plain";
}
