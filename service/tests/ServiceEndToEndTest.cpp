// The service end to end: a real LogService on 127.0.0.1 (port chosen by the system), real files in a
// temporary folder, real inotify, and a raw TCP client.
#include "service/LogService.h"

#include "RawClient.h"
#include "TailReference.h"
#include "protocol/Protocol.h"
#include "socket/SocketError.h"

#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <memory>

namespace {

// This six-byte text stands where a log's line break stood in the data sent to clients. The tables
// below spell it out after a line's text, and the chunk sizes in ChunkSequences count on its
// length.
const QByteArray kMarker = protocol::kLineBreakMarker;

// Every test runs with one client slot (the behaviour of old) and with the default number of slots.
class ServiceTest : public ::testing::TestWithParam<int> {
protected:
    // Virtual because SingleSlotTest, whose tests are written with TEST_F, has no parameter:
    // GetParam may be called only in tests written with TEST_P.
    virtual int maxClients() const { return GetParam(); }

    // A failed assertion here keeps the test body from running, so the tests may rely on these
    // files. The service is not started yet, which lets a test first add files or watches of its
    // own.
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        QDir root(m_root.path());
        ASSERT_TRUE(root.mkpath("logs/Mixed Case"));
        ASSERT_TRUE(root.mkpath("logs/folder"));
        ASSERT_TRUE(root.mkpath("outside"));
        writeFile("logs/access.log", "1.2.3.4 - - first line\n5.6.7.8 - - second line\n");
        writeFile("logs/Mixed Case/Access.Log", "mixed\n");
        writeFile("outside/secret.log", "secret\n");
        // The link itself lies inside the allowed folder and only its target lies outside, so a
        // check of the path's text alone would let it through.
        ASSERT_EQ(::symlink(path("outside/secret.log").constData(), path("logs/link-out.log").constData()), 0);
        // Opening a FIFO for reading blocks until a writer turns up, and none does here. A service
        // that simply opened it would hang and fail the rest of ConfigurationAcceptedAndRefused.
        ASSERT_EQ(::mkfifo(path("logs/fifo").constData(), 0600), 0);
    }

    // A test calls this once its first files are in place. Only logs is allowed, so outside, its
    // sibling in the same temporary folder, is what the refusal tests aim at. The two arguments
    // serve the tests of silent connections and of the clients setting.
    void startService(int greetingTimeoutMs = LogService::kGreetingTimeoutMs, const QByteArray& clients = {})
    {
        ServiceSettings settings;
        QString error;
        settings.clients = *ClientAllowList::parse(clients, error);
        settings.allow = {QFile::decodeName(path("logs"))};
        // With port 0 the system picks a free port, so runs side by side do not collide. Clients
        // have to ask ListeningPort for the real number.
        settings.port = 0;
        settings.listen = "127.0.0.1";
        settings.maxClients = maxClients();
        m_service = std::make_unique<LogService>(settings, greetingTimeoutMs);
    }

    // EXPECT rather than ASSERT, because a fatal assertion can only be used in a function that
    // returns void. After a failed connection the test therefore goes on and fails at its first
    // read.
    std::unique_ptr<RawClient> connectClient(const QHostAddress& from = {})
    {
        auto client = std::make_unique<RawClient>();
        EXPECT_TRUE(client->connectTo(m_service->ListeningPort(), from));
        return client;
    }

    // Relative to the temporary folder, not to logs. The result is an absolute path in the file
    // system's encoding, fit both for system calls and for configuration messages.
    QByteArray path(const QByteArray& relative) const { return QFile::encodeName(m_root.path()) + '/' + relative; }

    // The default mode empties an existing file and writes into that same file; it does not
    // replace it by a new one, which matters to the rotation cases. Append keeps the content. The
    // data has reached the file on return, when the destructor of f closes it. A failed assertion
    // leaves only this function, not the calling test.
    void writeFile(const QByteArray& relative, const QByteArray& content, QIODevice::OpenMode mode = QIODevice::WriteOnly)
    {
        QFile f(QFile::decodeName(path(relative)));
        ASSERT_TRUE(f.open(mode));
        ASSERT_EQ(f.write(content), content.size());
    }

    // A file that cannot be opened reads as empty. Callers use the result as the expected content,
    // so they must call this before the next write to the file.
    QByteArray readFile(const QByteArray& relative)
    {
        QFile f(QFile::decodeName(path(relative)));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // The default length, 1 << 30 or 1073741824 bytes, is larger than the biggest log written here
    // (about 20 MiB), so it asks for the whole file.
    static QByteArray configure(const QByteArray& logPath, qint64 n = 1 << 30)
    {
        return protocol::configMessage(n, logPath);
    }

    // After "\slg": the chunks of `encoded`, each acknowledged, then "log.".
    static ::testing::AssertionResult expectTransfer(RawClient& client, const QByteArray& encoded)
    {
        // The expected pieces come from the reference helper, not from the service, so the two
        // have to agree on where each chunk ends. An empty log still has one chunk, an empty one,
        // which is sent and acknowledged like the others.
        const QList<QByteArray> chunks = referenceChunks(encoded);
        for (qsizetype i = 0; i < chunks.size(); ++i) {
            const QByteArray expected = protocol::logDataMessage(chunks[i]);
            // Exactly the expected number of bytes is read, so a chunk that is too long shows up
            // as a mismatch in the next read.
            const QByteArray got = client.read(expected.size());
            if (got != expected)
                return ::testing::AssertionFailure() << "chunk " << i << " of " << chunks.size() << ": got \""
                                                     << got.left(80).toStdString() << "\"";
            // The last chunk is acknowledged too: it is this acknowledgement, not the chunk, that
            // brings the end message.
            client.send(protocol::kNextChunk);
        }
        const QByteArray end = client.read(4);
        if (end != protocol::kLogEnd)
            return ::testing::AssertionFailure() << "expected log. but got \"" << end.toStdString() << "\"";
        return ::testing::AssertionSuccess();
    }

    // The order matters: members are destroyed from last to first, so the service is gone before
    // the temporary folder it watches is deleted.
    QTemporaryDir m_root;
    std::unique_ptr<LogService> m_service;
};

TEST_P(ServiceTest, GreetingVariants)
{
    startService();
    struct Case {
        const char* name;
        QByteArray text;
        bool greeted;
    } cases[] = {
        {"lower case", "hello", true},
        {"capitals", "HELLO", true},
        {"mixed case with blanks", "  HeLLo  ", true},
        {"with a line end", "hello\r\n", true},
        {"followed by words", "hello world", false},
        {"with punctuation", "hello!", false},
        {"misspelt", "helo", false},
    };
    // Blanks and line ends around the word do not count, and neither does case, but further words
    // or punctuation make it a different text. Each connection is closed before the next one
    // opens, so the loop also works with a single slot.
    for (const Case& c : cases) {
        // The text is all the client ever sends: the service answers it, if at all, before it closes.
        auto client = connectClient();
        client->send(c.text);
        client->finishSending();
        ASSERT_TRUE(client->waitClosed()) << c.name;
        // The connection has already closed, so nothing more can arrive and a wait of 0 is enough,
        // even to prove that no greeting was sent.
        EXPECT_EQ(client->collectFor(0), c.greeted ? protocol::greeting() : QByteArray()) << c.name;
    }
}

TEST_P(ServiceTest, ConfigurationAcceptedAndRefused)
{
    startService();
    auto client = connectClient();
    struct Case {
        const char* name;
        QByteArray message;
        QByteArray servedContent;  // empty: refused
    } cases[] = {
        {"file inside", configure(path("logs/access.log")), readFile("logs/access.log")},
        {"mixed-case path", configure(path("logs/Mixed Case/Access.Log")), "mixed\n"},
        {"dot-dot staying inside", configure(path("logs/folder/../access.log")), readFile("logs/access.log")},
        {"largest tail length", configure(path("logs/access.log"), 2147483647), readFile("logs/access.log")},
        {"missing file", configure(path("logs/none.log")), {}},
        {"outside the allowed folder", configure(path("outside/secret.log")), {}},
        {"link pointing outside", configure(path("logs/link-out.log")), {}},
        {"dot-dot leading outside", configure(path("logs/../outside/secret.log")), {}},
        {"directory", configure(path("logs/folder")), {}},
        {"FIFO", configure(path("logs/fifo")), {}},
        {"relative path", configure("logs/access.log"), {}},
        {"negative tail length", "\\cfg numb=-1;logp=" + path("logs/access.log") + ";", {}},
        {"tail length too large", "\\cfg numb=2147483648;logp=" + path("logs/access.log") + ";", {}},
        {"tail length not a number", "\\cfg numb=ten;logp=" + path("logs/access.log") + ";", {}},
        {"no semicolon after the path", "\\cfg numb=5;logp=" + path("logs/access.log") + "\n", {}},
    };
    // The connection stays the same throughout, so refused messages follow accepted ones. The tail
    // length is tried on both sides of its limit: 2147483647 is accepted and 2147483648 refused.
    // In the last case a line end stands in place of the semicolon, and the refusal has to come
    // although no semicolon ever does.
    for (const Case& c : cases) {
        // The content doubles as the verdict, so a log that is accepted but empty cannot be put in
        // this table; ChunkSequences has that case.
        const bool accepted = !c.servedContent.isEmpty();
        EXPECT_EQ(client->ask(c.message, 4), accepted ? protocol::kConfigAccepted : protocol::kConfigRefused)
            << c.name;
        // Sent after a refusal as well. A refused configuration must also displace the one
        // accepted before it: if \slg still served the earlier log, a chunk would arrive here
        // instead of the refusal.
        client->send(protocol::kSendLog);
        if (accepted)
            EXPECT_TRUE(expectTransfer(*client, referenceTail(c.servedContent, 1 << 30))) << c.name;
        else
            EXPECT_EQ(client->read(4), protocol::kConfigRefused) << c.name << ": \\slg must not read it";
    }
    // The service still answers: nothing above blocked it.
    EXPECT_EQ(client->ask("hello", protocol::greeting().size()), protocol::greeting());
}

TEST_P(ServiceTest, PathIsCheckedAgainAtEachRequest)
{
    startService();
    auto client = connectClient();
    ASSERT_EQ(client->ask(configure(path("logs/access.log")), 4), protocol::kConfigAccepted);
    // Swapped for a link to a file outside after the configuration was accepted.
    ASSERT_EQ(::unlink(path("logs/access.log").constData()), 0);
    // symlink fails if the name exists, hence the unlink before it. The path's text is unchanged
    // and only what it leads to differs, so the verdict given at configuration time no longer
    // holds.
    ASSERT_EQ(::symlink(path("outside/secret.log").constData(), path("logs/access.log").constData()), 0);
    // The notice has to be read before the next request, or it would be taken for the answer.
    // Removal and link together give one notice: a second one would be read in place of the
    // refusal below.
    EXPECT_EQ(client->read(4), protocol::kLogUpdated) << "the log is gone for this client";
    EXPECT_EQ(client->ask(protocol::kSendLog, 4), protocol::kConfigRefused);
}

// A refused path is never looked at again: not by the "\slg" or the fetch after it, nor by the change
// checks of the folder still watched for the configuration accepted before. Seen by inotify on the
// outside folder (the path differs in case, so resolving it would list folders to match names).
TEST_P(ServiceTest, RefusedPathIsNeverLookedAtAgain)
{
    ASSERT_TRUE(QDir(m_root.path()).mkpath("outside/Deep Dir"));
    writeFile("outside/Deep Dir/Secret.log", "secret\n");
    // Non-blocking, so that reading an empty queue returns at once with an error, which
    // touchedOutside takes as "no event".
    const int inotify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(inotify, 0);
    const UniqueFd owner(inotify);
    // The watches are set after the test has written its own files, so the queue starts empty.
    // Listing a folder opens and reads it, which is what the two event types report.
    for (const char* folder : {"outside", "outside/Deep Dir"})
        ASSERT_GE(::inotify_add_watch(inotify, path(folder).constData(), IN_OPEN | IN_ACCESS), 0);
    // Reading also removes the events it returns, so each call covers the time since the previous
    // one.
    const auto touchedOutside = [inotify] {
        char events[4096];
        return ::read(inotify, events, sizeof events) > 0;
    };

    startService();
    auto client = connectClient();
    ASSERT_EQ(client->ask(configure(path("logs/access.log")), 4), protocol::kConfigAccepted);
    // Two spellings of the same place: one names the outside folder directly, the other starts
    // inside the allowed folder and leaves it by "..".
    for (const QByteArray& refused : {path("outside/deep dir/secret.log"), path("logs/../outside/deep dir/secret.log")}) {
        EXPECT_EQ(client->ask(configure(refused), 4), protocol::kConfigRefused);
        EXPECT_EQ(client->ask(protocol::kSendLog, 4), protocol::kConfigRefused);
        client->send(protocol::kSendLog);
        EXPECT_EQ(client->read(4), protocol::kConfigRefused);
        // A change in the folder still watched: its check must not look at the refused path.
        writeFile("logs/access.log", "grown\n", QIODevice::Append);
        // This wait does two jobs: it shows that a client with a refused configuration gets no
        // notice, and it gives the service time for its change check. It must come before
        // touchedOutside, which would otherwise look too early.
        EXPECT_EQ(client->collectFor(700), QByteArray());
        EXPECT_FALSE(touchedOutside()) << refused.constData();
    }
}

TEST_P(ServiceTest, ChunkSequences)
{
    startService();
    auto client = connectClient();
    // The marker takes the place of the line end, so this line becomes 4994 + 6 = 5000 bytes,
    // exactly one full chunk. The line below becomes 5994 + 6 = 6000 bytes, and two of them are
    // cut into 5000, 5000 and 2000.
    const QByteArray line4994 = QByteArray(4994, 'a') + '\n';
    const QByteArray line5994 = QByteArray(5994, 'b') + '\n';
    struct Case {
        const char* name;
        QByteArray content;
        qint64 n;
        // Written out by hand rather than taken from the reference helper. An exact multiple of
        // 5000 ends with an empty chunk, so 10000 bytes make three. The 100-byte file has no line
        // end at all, yet its tail is closed with a marker. A marker already in the log's text
        // goes out unchanged.
        QByteArray encoded;
        int chunks;
    } cases[] = {
        {"12000 encoded bytes", line5994 + line5994, 1 << 30,
         QByteArray(5994, 'b') + kMarker + QByteArray(5994, 'b') + kMarker, 3},
        {"5000 encoded bytes: empty last chunk", line4994, 1 << 30, QByteArray(4994, 'a') + kMarker, 2},
        {"10000 encoded bytes: empty last chunk", line4994 + line4994, 1 << 30,
         QByteArray(4994, 'a') + kMarker + QByteArray(4994, 'a') + kMarker, 3},
        {"empty tail", "", 100, "", 1},
        {"N = 10 on a 100-byte file: last 11 bytes", QByteArray("0123456789").repeated(10), 10,
         "90123456789" + kMarker, 1},
        {"line containing the marker", "a<|br\\>b\r\nc\r\n", 100, "a<|br\\>b" + kMarker + "c" + kMarker, 1},
    };
    for (const Case& c : cases) {
        writeFile("logs/chunks.log", c.content);
        ASSERT_EQ(client->ask(configure(path("logs/chunks.log"), c.n), 4), protocol::kConfigAccepted) << c.name;
        // Checks the reference helper rather than the service: expectTransfer cuts the text with
        // the same helper, so a mistake there has to show against the count written by hand.
        ASSERT_EQ(referenceChunks(c.encoded).size(), c.chunks) << c.name;
        client->send(protocol::kSendLog);
        EXPECT_TRUE(expectTransfer(*client, c.encoded)) << c.name;
    }
}

TEST_P(ServiceTest, NoAnswerWithoutPurpose)
{
    startService();
    auto client = connectClient();
    // No configuration yet: refused at once rather than left waiting.
    EXPECT_EQ(client->ask(protocol::kSendLog, 4), protocol::kConfigRefused);
    // An acknowledgement outside a transfer and unknown text are ignored.
    client->send(protocol::kNextChunk);
    // Silence can only be shown by waiting. A late answer would also be caught, because it would
    // be read in place of the next expected one.
    EXPECT_EQ(client->collectFor(200), QByteArray()) << "acknowledgement outside a transfer";
    client->send("what is this\n");
    EXPECT_EQ(client->collectFor(200), QByteArray()) << "unknown text";
    // The greeting shows that the ignored texts neither closed the connection nor stayed behind to
    // spoil the message after them.
    EXPECT_EQ(client->ask("hello", protocol::greeting().size()), protocol::greeting());
    // The configured file disappears (which is announced): refused as well.
    ASSERT_EQ(client->ask(configure(path("logs/access.log")), 4), protocol::kConfigAccepted);
    ASSERT_TRUE(QFile::remove(QFile::decodeName(path("logs/access.log"))));
    EXPECT_EQ(client->read(4), protocol::kLogUpdated);
    EXPECT_EQ(client->ask(protocol::kSendLog, 4), protocol::kConfigRefused);
}

TEST_P(ServiceTest, ChangeNoticeOncePerCycleAndNeverDuringATransfer)
{
    QByteArray content;
    // Thirty lines of 999 characters become 30 * 1005 = 30150 encoded bytes, or seven chunks,
    // which leaves room for a change in the middle of a transfer. Neighbouring lines use different
    // letters, so a chunk that is repeated or skipped does not compare equal.
    for (int i = 0; i < 30; ++i)
        content += QByteArray(999, char('a' + i % 26)) + '\n';
    writeFile("logs/busy.log", content);
    startService();
    auto client = connectClient();
    ASSERT_EQ(client->ask(configure(path("logs/busy.log")), 4), protocol::kConfigAccepted);
    client->send(protocol::kSendLog);
    ASSERT_TRUE(expectTransfer(*client, referenceTail(readFile("logs/busy.log"), 1 << 30)));

    writeFile("logs/busy.log", "grown\n", QIODevice::Append);
    EXPECT_EQ(client->read(4), protocol::kLogUpdated);
    // The notice just read has not been followed by a fetch, so this second change stays silent.
    // The next \slg picks up both additions.
    writeFile("logs/busy.log", "grown again\n", QIODevice::Append);
    EXPECT_EQ(client->collectFor(1500), QByteArray()) << "one notice until the client fetches";

    // A change during a transfer waits for its end.
    client->send(protocol::kSendLog);
    // Computed before the append below, because the transfer must keep to the content it began
    // with. With both additions the text is 30178 encoded bytes, still seven chunks.
    const QList<QByteArray> chunks = referenceChunks(referenceTail(readFile("logs/busy.log"), 1 << 30));
    ASSERT_GT(chunks.size(), 3);
    EXPECT_EQ(client->read(5 + chunks[0].size()), protocol::logDataMessage(chunks[0]));
    // The first chunk has arrived but is not acknowledged, so the transfer stands still while the
    // log grows.
    writeFile("logs/busy.log", "during the transfer\n", QIODevice::Append);
    EXPECT_EQ(client->collectFor(1500), QByteArray()) << "no notice while a transfer is in progress";
    // Starts at 1, since chunk 0 was read above. Each acknowledgement asks for the next chunk, and
    // the 5 in the read length is what logDataMessage puts before the data.
    for (qsizetype i = 1; i < chunks.size(); ++i) {
        client->send(protocol::kNextChunk);
        EXPECT_EQ(client->read(5 + chunks[i].size()), protocol::logDataMessage(chunks[i])) << "chunk " << i;
    }
    client->send(protocol::kNextChunk);
    EXPECT_EQ(client->read(4), protocol::kLogEnd);
    // The order is part of the check: a notice sent before the end message would have been read in
    // its place.
    EXPECT_EQ(client->read(4), protocol::kLogUpdated) << "the change during the transfer is announced after it";
}

// A client that was told of a change and left without fetching does not silence the next client
// (which hears of changes once it has configured); a change to another file of the folder is no
// change of the log.
TEST_P(ServiceTest, NextClientIsToldOfChangesAgain)
{
    startService();
    auto first = connectClient();
    ASSERT_EQ(first->ask(configure(path("logs/access.log")), 4), protocol::kConfigAccepted);
    // The first client reads its notice and leaves without a fetch, so its cycle is still open
    // when the second one arrives.
    writeFile("logs/access.log", "grown\n", QIODevice::Append);
    ASSERT_EQ(first->read(4), protocol::kLogUpdated);
    first->disconnect();
    // Waiting for the close keeps the second client from arriving while the first still holds the
    // only slot.
    ASSERT_TRUE(first->waitClosed());

    auto second = connectClient();
    ASSERT_EQ(second->ask("hello", protocol::greeting().size()), protocol::greeting());
    ASSERT_EQ(second->ask(configure(path("logs/access.log")), 4), protocol::kConfigAccepted);
    // Same folder, different file: a watch on the folder reports this write too, and the service
    // has to tell it apart from a change of the log.
    writeFile("logs/other.log", "unrelated\n");
    EXPECT_EQ(second->collectFor(1500), QByteArray()) << "the log itself did not change";
    writeFile("logs/access.log", "grown again\n", QIODevice::Append);
    EXPECT_EQ(second->read(4), protocol::kLogUpdated);
}

// Each way of replacing or emptying a log is announced, and the next fetch serves the new content.
TEST_P(ServiceTest, RotationIsAnnounced)
{
    // Two texts of 50 bytes each, so in the cases that keep the length the file's size alone gives
    // nothing away.
    const QByteArray old = "1.1.1.1 - - old line one\n1.1.1.1 - - old line two\n";
    const QByteArray sameLength = "2.2.2.2 - - new line one\n2.2.2.2 - - new line two\n";
    ASSERT_EQ(old.size(), sameLength.size());
    struct Case {
        const char* name;
        // The functions return void so that ASSERT can be used in them. A failure there leaves
        // only the function, and the test goes on to its next read.
        std::function<void(const QByteArray& log, const QByteArray& rotated)> rotate;
        QByteArray content;  // what the log holds afterwards
    } cases[] = {
        {"rename and a longer new file",
         [&](const QByteArray& log, const QByteArray& rotated) {
             // After the rename the old file lives on under the rotated name, and the write
             // creates a new file at the log's path.
             ASSERT_EQ(::rename(path(log).constData(), path(rotated).constData()), 0);
             writeFile(log, sameLength + sameLength);
         },
         sameLength + sameLength},
        {"rename and a new file of the same length",
         [&](const QByteArray& log, const QByteArray& rotated) {
             ASSERT_EQ(::rename(path(log).constData(), path(rotated).constData()), 0);
             writeFile(log, sameLength);
         },
         sameLength},
        {"rename and an empty new file",
         [&](const QByteArray& log, const QByteArray& rotated) {
             ASSERT_EQ(::rename(path(log).constData(), path(rotated).constData()), 0);
             writeFile(log, "");
         },
         ""},
        {"copy and truncate",
         [&](const QByteArray& log, const QByteArray& rotated) {
             // Here the log stays the same file and only loses its content; the rotated name gets
             // a copy.
             writeFile(rotated, readFile(log));
             ASSERT_EQ(::truncate(path(log).constData(), 0), 0);
         },
         ""},
        {"truncate and regrow to the same length",
         [&](const QByteArray& log, const QByteArray&) {
             // Same file and same length as before, so neither the size nor the file's identity
             // shows the change.
             ASSERT_EQ(::truncate(path(log).constData(), 0), 0);
             writeFile(log, sameLength, QIODevice::Append);
         },
         sameLength},
        {"delete and re-create with the same length",
         [&](const QByteArray& log, const QByteArray&) {
             // A new file, but the file system may give it the inode number just freed, so an
             // equal number and an equal size do not prove that nothing happened.
             ASSERT_TRUE(QFile::remove(QFile::decodeName(path(log))));
             writeFile(log, sameLength);
         },
         sameLength},
    };
    startService();
    auto client = connectClient();
    int number = 0;
    for (const Case& c : cases) {
        // A log of its own per case, so no write of an earlier case can be announced late.
        const QByteArray log = "logs/r" + QByteArray::number(++number) + ".log";
        writeFile(log, old);
        ASSERT_EQ(client->ask(configure(path(log)), 4), protocol::kConfigAccepted) << c.name;
        client->send(protocol::kSendLog);
        ASSERT_TRUE(expectTransfer(*client, referenceTail(old, 1 << 30))) << c.name;
        // File times advance with the kernel's clock tick: let one pass, as between two real writes.
        QTest::qWait(20);
        c.rotate(log, log + ".1");
        // The notice is read before the fetch, which then has to deliver the new content in full,
        // even where it is as long as the content served before.
        EXPECT_EQ(client->read(4), protocol::kLogUpdated) << c.name;
        client->send(protocol::kSendLog);
        EXPECT_TRUE(expectTransfer(*client, referenceTail(c.content, 1 << 30))) << c.name;
        // A rotation takes several steps, such as a rename, a create and a write, but must produce
        // a single notice, even after the fetch has made the next one possible.
        EXPECT_EQ(client->collectFor(600), QByteArray()) << c.name << ": one notice per change";
    }
}

// A log that disappears is announced (its fetch is refused), and so is its return.
TEST_P(ServiceTest, DisappearingAndReappearingLogIsAnnounced)
{
    startService();
    auto client = connectClient();
    ASSERT_EQ(client->ask(configure(path("logs/access.log")), 4), protocol::kConfigAccepted);
    client->send(protocol::kSendLog);
    ASSERT_TRUE(expectTransfer(*client, referenceTail(readFile("logs/access.log"), 1 << 30)));

    ASSERT_TRUE(QFile::remove(QFile::decodeName(path("logs/access.log"))));
    EXPECT_EQ(client->read(4), protocol::kLogUpdated);
    // Although refused, this fetch ends the cycle: the log's return below is announced again.
    EXPECT_EQ(client->ask(protocol::kSendLog, 4), protocol::kConfigRefused);

    writeFile("logs/access.log", "back\n");
    EXPECT_EQ(client->read(4), protocol::kLogUpdated);
    // No new configuration is sent. The one accepted before the log vanished has to apply again as
    // soon as the file is back.
    client->send(protocol::kSendLog);
    EXPECT_TRUE(expectTransfer(*client, "back" + kMarker));
}

// The log's folder renamed away, deleted or replaced: the folder found at its path is watched
// instead (or its nearest existing parent until it comes back), so the log's disappearance and its
// return are announced.
TEST_P(ServiceTest, LogFolderRenamedDeletedOrReplacedIsWatchedAgain)
{
    const auto removeTree = [&](const QByteArray& relative) {
        ASSERT_TRUE(QDir(QFile::decodeName(path(relative))).removeRecursively());
    };
    // mkpath creates missing parents as well and succeeds if the folder exists, so the case whose
    // parent was deleted can use the same call.
    const auto makeFolder = [&](const QByteArray& relative) { ASSERT_TRUE(QDir(m_root.path()).mkpath(relative)); };
    struct Case {
        const char* name;
        QByteArray folder;  // the log's folder
        std::function<void(const QByteArray& folder)> away;  // empty: the log comes back at once
        std::function<void(const QByteArray& folder)> back;
    } cases[] = {
        {"renamed away and made anew", "logs/renamed",
         [&](const QByteArray& folder) {
             // An inotify watch stays with the folder it was set on, not with its path. After this
             // rename it would report on the .old folder and miss the new one.
             ASSERT_EQ(::rename(path(folder).constData(), path(folder + ".old").constData()), 0);
         },
         [&](const QByteArray& folder) {
             makeFolder(folder);
             writeFile(folder + "/access.log", "back\n");
         }},
        {"deleted and made anew", "logs/deleted", [&](const QByteArray& folder) { removeTree(folder); },
         [&](const QByteArray& folder) {
             makeFolder(folder);
             writeFile(folder + "/access.log", "back\n");
         }},
        {"its parent deleted, both made anew later", "logs/parent/site",
         [&](const QByteArray&) { removeTree("logs/parent"); },
         [&](const QByteArray& folder) {
             makeFolder(folder);
             writeFile(folder + "/access.log", "back\n");
         }},
        {"replaced by another folder in one step", "logs/replaced", {},
         [&](const QByteArray& folder) {
             makeFolder(folder + ".new");
             writeFile(folder + ".new/access.log", "back\n");
             // The exchange swaps the two names in one step, so the log's path exists throughout
             // and there is no departure to announce. Afterwards the former folder bears the .new
             // name.
             ASSERT_EQ(::renameat2(AT_FDCWD, path(folder + ".new").constData(), AT_FDCWD, path(folder).constData(),
                                   RENAME_EXCHANGE),
                       0);
         }},
    };
    startService();
    auto client = connectClient();
    for (const Case& c : cases) {
        makeFolder(c.folder);
        writeFile(c.folder + "/access.log", "first\n");
        ASSERT_EQ(client->ask(configure(path(c.folder + "/access.log")), 4), protocol::kConfigAccepted) << c.name;
        client->send(protocol::kSendLog);
        ASSERT_TRUE(expectTransfer(*client, "first" + kMarker)) << c.name;
        // An empty std::function counts as false, which skips the departure for the case that
        // replaces the folder in one step.
        if (c.away) {
            c.away(c.folder);
            ASSERT_EQ(client->read(4), protocol::kLogUpdated) << c.name << ": the log left";
            // The refusal shows that the path leads nowhere, and asking opens a new cycle, without
            // which the return would not be announced.
            ASSERT_EQ(client->ask(protocol::kSendLog, 4), protocol::kConfigRefused) << c.name;
        }
        // Making the folder and writing the file are separate changes, yet one notice is expected:
        // a second one would disturb the transfer that follows.
        c.back(c.folder);
        ASSERT_EQ(client->read(4), protocol::kLogUpdated) << c.name << ": the log came back";
        client->send(protocol::kSendLog);
        EXPECT_TRUE(expectTransfer(*client, "back" + kMarker)) << c.name;
        // The folder now there is the one watched.
        QTest::qWait(20);
        // Growth is the real proof of the new watch: the return could still be noticed from a
        // parent folder, but a write inside the folder needs a watch on the folder now at the
        // path.
        writeFile(c.folder + "/access.log", "more\n", QIODevice::Append);
        ASSERT_EQ(client->read(4), protocol::kLogUpdated) << c.name << ": growth after the return";
        client->send(protocol::kSendLog);
        EXPECT_TRUE(expectTransfer(*client, "back" + kMarker + "more" + kMarker)) << c.name;
    }
}

TEST_P(ServiceTest, LongTransferIsNotStarvedByAConstantlyWrittenLog)
{
    QByteArray content;
    const QByteArray line = "203.0.113.7 - - [15/Dec/2026:02:03:04 +0000] \"GET /index.html HTTP/1.1\" 200 5120 "
                            "\"-\" \"Mozilla/5.0 (X11; Linux x86_64)\"\n";
    // 20 MiB is 20971520 bytes, so even before the markers lengthen it the text fills more than
    // 4194 chunks. That keeps the transfer going while the log is written to.
    while (content.size() < 20 * 1024 * 1024)
        content += line;
    writeFile("logs/big.log", content);
    startService();
    auto client = connectClient();
    ASSERT_EQ(client->ask(configure(path("logs/big.log")), 4), protocol::kConfigAccepted);
    client->send(protocol::kSendLog);
    const QList<QByteArray> chunks = referenceChunks(referenceTail(content, 1 << 30));
    // The first chunk is read before the writer starts, so the transfer has begun with exactly the
    // content the expected chunks were cut from.
    ASSERT_EQ(client->read(5 + chunks[0].size()), protocol::logDataMessage(chunks[0]));

    QFile appender(QFile::decodeName(path("logs/big.log")));
    // Unbuffered, so each write changes the file at once instead of gathering in memory.
    ASSERT_TRUE(appender.open(QIODevice::Append | QIODevice::Unbuffered));
    // Declared after the appender and therefore destroyed before it, so even when an assertion
    // ends the test early the timer cannot fire into a closed file.
    QTimer writer;
    QObject::connect(&writer, &QTimer::timeout, [&] { appender.write(line); });
    writer.start(10);

    for (qsizetype i = 1; i < chunks.size(); ++i) {
        client->send(protocol::kNextChunk);
        const QByteArray expected = protocol::logDataMessage(chunks[i]);
        const QByteArray got = client->read(expected.size());
        // A fatal assertion, because one lost chunk would otherwise be followed by thousands of
        // further mismatches.
        ASSERT_EQ(got, expected) << "chunk " << i << " of " << chunks.size();
    }
    client->send(protocol::kNextChunk);
    EXPECT_EQ(client->read(4), protocol::kLogEnd);
    // All the growth during the transfer comes down to this one notice, sent after the end
    // message.
    EXPECT_EQ(client->read(4), protocol::kLogUpdated);
    writer.stop();
}

// What one slot means: while one client is served, a second connection is closed before it hears
// anything (connections still starting have a pool of their own).
class SingleSlotTest : public ServiceTest {
protected:
    // Fixes the number without calling GetParam, so the test below runs once rather than for each
    // parameter.
    int maxClients() const override { return 1; }
};

TEST_F(SingleSlotTest, SecondClientIsClosedAtOnceWhileTheFirstContinues)
{
    startService();
    auto first = connectClient();
    // The greeting has to arrive before the second client connects: only then is the first one
    // past its start and in possession of the slot.
    ASSERT_EQ(first->ask("hello", protocol::greeting().size()), protocol::greeting());
    ASSERT_EQ(first->ask(configure(path("logs/access.log")), 4), protocol::kConfigAccepted);
    auto second = connectClient();
    second->send("hello");
    EXPECT_TRUE(second->waitClosed());
    EXPECT_EQ(second->collectFor(0), QByteArray());
    EXPECT_EQ(first->ask("hello", protocol::greeting().size()), protocol::greeting());
}

// A client that leaves and comes straight back finds the slot free, even when the service learns of
// the departure and the new request in the same turn of its loop.
TEST_P(ServiceTest, ClientReconnectingAtOnceIsAccepted)
{
    startService();
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        auto first = connectClient();
        ASSERT_EQ(first->ask("hello", protocol::greeting().size()), protocol::greeting());
        // Closed and replaced without the loop running in between.
        first->disconnect();
        // A plain blocking socket instead of RawClient, so that no event loop runs between the
        // departure above and the request below. The service then finds both waiting.
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(fd, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(quint16(m_service->ListeningPort()));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Returns before the service has accepted anything: the kernel completes the connection
        // for a listening socket on its own. The greeting sent next waits in the socket's buffer.
        ASSERT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        ASSERT_EQ(::send(fd, "hello", 5, MSG_NOSIGNAL), 5);
        QByteArray reply;
        waitUntil([&] {
            char buffer[64];
            // Must not block: the service needs this thread's loop to run before it can answer.
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n > 0)
                reply.append(buffer, n);
            // Done when the greeting is complete, when the service has closed the connection (n is
            // 0), or on a real error. EAGAIN only means that nothing has arrived yet. After a
            // close the reply is too short and the comparison below fails.
            return reply.size() >= protocol::greeting().size() || n == 0 || (n < 0 && errno != EAGAIN);
        }, RawClient::kTimeoutMs);
        ::close(fd);
        EXPECT_EQ(reply, protocol::greeting());
        // Destroys the old client object only now, after the new connection has been answered.
        first.reset();
    }
}

// Addresses outside the clients setting are closed before any answer and never take the slot.
TEST_P(ServiceTest, ClientsOutsideTheSettingAreClosedAtOnce)
{
    startService(LogService::kGreetingTimeoutMs, "10.0.0.0/8, 127.0.0.1");
    const QHostAddress allowed("127.0.0.1");
    const QHostAddress other("127.0.0.2");
    auto first = connectClient(allowed);
    ASSERT_EQ(first->ask("hello", protocol::greeting().size()), protocol::greeting());
    // Repeated while the first client is connected, which shows that refused addresses neither
    // push it out nor use up anything it needs.
    for (int i = 0; i < 3; ++i) {
        auto refused = connectClient(other);
        refused->send("hello");
        EXPECT_TRUE(refused->waitClosed()) << i;
        EXPECT_EQ(refused->collectFor(0), QByteArray()) << i;
    }
    EXPECT_EQ(first->ask("hello", protocol::greeting().size()), protocol::greeting()) << "first client disturbed";
    first->disconnect();
    ASSERT_TRUE(first->waitClosed());

    // With the slot free, still refused; an allowed address is served.
    auto refused = connectClient(other);
    refused->send("hello");
    EXPECT_TRUE(refused->waitClosed());
    EXPECT_EQ(refused->collectFor(0), QByteArray());
    auto next = connectClient(allowed);
    EXPECT_EQ(next->ask("hello", protocol::greeting().size()), protocol::greeting());
}

TEST_P(ServiceTest, ExitIsAnsweredWithDiscAndAClose)
{
    startService();
    auto client = connectClient();
    EXPECT_EQ(client->ask("EXIT", 4), protocol::kDisconnect);
    EXPECT_TRUE(client->waitClosed());
    // The slot has to be free again after the exit, which matters in the run with a single one.
    auto next = connectClient();
    EXPECT_EQ(next->ask("hello", protocol::greeting().size()), protocol::greeting());
}

TEST_P(ServiceTest, ConfigurationSurvivesAReconnect)
{
    startService();
    auto first = connectClient();
    ASSERT_EQ(first->ask(configure(path("logs/access.log")), 4), protocol::kConfigAccepted);
    first->disconnect();
    ASSERT_TRUE(first->waitClosed());
    first.reset();

    auto second = connectClient();
    ASSERT_EQ(second->ask("hello", protocol::greeting().size()), protocol::greeting());
    // This client has sent no configuration. The service keeps the accepted one beyond the
    // connection that set it, and serves the log from it.
    second->send(protocol::kSendLog);
    EXPECT_TRUE(expectTransfer(*second, referenceTail(readFile("logs/access.log"), 1 << 30)));
}

TEST_P(ServiceTest, ClientVanishingMidTransferFreesTheSlot)
{
    QByteArray content;
    // A hundred lines of 300 characters become 100 * 306 = 30600 encoded bytes, seven chunks, so
    // the transfer is far from over when the client leaves after the first.
    for (int i = 0; i < 100; ++i)
        content += QByteArray(300, 'v') + '\n';
    writeFile("logs/access.log", content);
    startService();
    auto first = connectClient();
    ASSERT_EQ(first->ask(configure(path("logs/access.log")), 4), protocol::kConfigAccepted);
    first->send(protocol::kSendLog);
    // One full chunk: 5 bytes in front and 5000 of data. It is left without an acknowledgement.
    ASSERT_EQ(first->read(5005).size(), 5005);
    // The client's own reset, called with an arrow. It is not first.reset() as in the tests above,
    // which destroys the object.
    first->reset();

    auto second = connectClient();
    ASSERT_EQ(second->ask("hello", protocol::greeting().size()), protocol::greeting());
    second->send(protocol::kSendLog);
    // The new transfer starts at the first chunk, not where the vanished client stopped, and the
    // configuration is still the one that client set.
    EXPECT_TRUE(expectTransfer(*second, referenceTail(content, 1 << 30)));
}

TEST_P(ServiceTest, SplitAndMergedMessages)
{
    startService();
    auto client = connectClient();
    const QByteArray cfg = configure(path("logs/access.log"));
    // The log's two short lines fit into one chunk, so the expected answer holds a single data
    // message and one acknowledgement ends the transfer.
    const QByteArray encoded = referenceTail(readFile("logs/access.log"), 1 << 30);

    // Three messages in one write: three answers, in order.
    const QByteArray expected = protocol::greeting() + "cfgk" + protocol::logDataMessage(encoded);
    EXPECT_EQ(client->ask("hello" + cfg + "\\slg", expected.size()), expected);
    EXPECT_EQ(client->ask("\\sl!", 4), protocol::kLogEnd);

    // One message in pieces: answered once, when complete.
    for (qsizetype from = 0; from < cfg.size(); from += 7) {
        client->send(cfg.mid(from, 7));
        if (from + 7 < cfg.size()) {
            // The wait also keeps the pieces apart, so that they do not arrive merged into one.
            // The last piece is left out of this check because its answer is due.
            EXPECT_EQ(client->collectFor(30), QByteArray()) << "answered before the message was complete";
        }
    }
    EXPECT_EQ(client->read(4), protocol::kConfigAccepted);
    // Shows that the pieces did not lead to a second answer.
    EXPECT_EQ(client->collectFor(300), QByteArray());
}

TEST_P(ServiceTest, SilentConnectionIsClosedGreetedOneIsKept)
{
    // Long enough that a loaded machine still greets in time, short enough to wait out.
    constexpr int kSilenceMs = 1000;
    startService(kSilenceMs);
    auto silent = connectClient();
    EXPECT_TRUE(silent->waitClosed());

    auto greeted = connectClient();
    ASSERT_EQ(greeted->ask("hello", protocol::greeting().size()), protocol::greeting());
    // Waits 1500 ms, well past the limit of 1000, so a timer still running after the greeting
    // would have closed the connection by now.
    EXPECT_EQ(greeted->collectFor(kSilenceMs + 500), QByteArray());
    EXPECT_FALSE(greeted->closed());
    EXPECT_EQ(greeted->ask("hello", protocol::greeting().size()), protocol::greeting());
}

TEST_P(ServiceTest, ListenerThatCannotListenIsAnError)
{
    QTcpServer occupier;
    // The system picks this port too. The occupier has to stay in scope to keep it taken while the
    // service tries to listen.
    ASSERT_TRUE(occupier.listen(QHostAddress::LocalHost, 0));
    ServiceSettings settings;
    settings.port = occupier.serverPort();
    settings.listen = "127.0.0.1";
    // Caught by hand because the message is checked as well, which EXPECT_THROW does not allow.
    try {
        LogService service(settings);
        // Reached only if the constructor returned, that is, if it did not report the failure by
        // throwing.
        ADD_FAILURE() << "listening on a taken port must fail";
    } catch (const SocketError& e) {
        EXPECT_EQ(e.description(), QString("Address already in use."));
    }

    settings.port = 0;
    settings.listen = "192.0.2.1";  // not an address of this machine
    EXPECT_THROW(LogService service(settings), SocketError);
}

// The names are built from the values and must differ: if the default number of slots ever became
// 1, both runs would get the name max_clients_1, which GoogleTest rejects.
INSTANTIATE_TEST_SUITE_P(MaxClients, ServiceTest, ::testing::Values(1, ServiceSettings().maxClients),
                         [](const auto& info) { return "max_clients_" + std::to_string(info.param); });

}  // namespace
