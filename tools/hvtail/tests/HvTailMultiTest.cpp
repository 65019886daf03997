// hvtail with several sources, run as a user would against several real services on 127.0.0.1: the
// first tails merged by time, every line once with its source's name, and a source that is down,
// restarts or has its log rotated never holding up the others.
#include "client/connection/tests/ConnectionTestSupport.h"
#include "tools/hvtail/tests/TailProcess.h"

#include <QFile>

#include <gtest/gtest.h>

#include <map>

namespace {

// A combined line of `host` at second `second` of a minute.
QByteArray at(const char* host, int second)
{
    return QByteArray(host) + " - - [15/Dec/2026:06:00:" + QByteArray::number(second).rightJustified(2, '0') +
           " +0000] \"GET /s" + QByteArray::number(second) + " HTTP/1.1\" 200 5 \"-\" \"x\"\n";
}

QString source(const char* name, const RealService& service)
{
    return QString::fromUtf8(name) + '=' + service.address() + ':' + service.logPath();
}

// Each source's lines in the order printed, by name; a line without a name and tab goes under "".
std::map<QByteArray, QByteArray> bySource(const QByteArray& out)
{
    std::map<QByteArray, QByteArray> lines;
    for (const QByteArray& line : out.split('\n')) {
        if (line.isEmpty())
            continue;
        const qsizetype tab = line.indexOf('\t');
        lines[tab < 0 ? QByteArray() : line.left(tab)] += line.mid(tab + 1) + '\n';
    }
    return lines;
}

}  // namespace

TEST(HvtailSources, FirstTailsAreMergedByTimeEachLineWithItsName)
{
    RealService one;
    RealService two;
    one.write(at("10.0.0.1", 1) + "no time here\n" + at("10.0.0.1", 4));
    two.write(at("10.0.0.2", 2) + at("10.0.0.2", 3) + at("10.0.0.2", 5));
    // No NAME: the address as written names the source.
    const QString twoName = two.address();
    TailProcess tail({"-c", "100000", source("web1", one), two.address() + ':' + two.logPath()});
    EXPECT_EQ(tail.finish(), 0) << tail.err.toStdString();
    const QByteArray b = twoName.toUtf8() + '\t';
    EXPECT_EQ(tail.out, "web1\t" + at("10.0.0.1", 1) + "web1\tno time here\n" + b + at("10.0.0.2", 2) + b +
                            at("10.0.0.2", 3) + "web1\t" + at("10.0.0.1", 4) + b + at("10.0.0.2", 5));
    EXPECT_EQ(tail.err, "");

    // One source in the new form prints as the HOST PATH form does: no name.
    TailProcess single({"-c", "100000", source("web1", one)});
    EXPECT_EQ(single.finish(), 0);
    EXPECT_EQ(single.out, one.content());

    // A source that cannot be reached, without -f: reported by name, the others printed, status 1.
    RealService down;
    down.stop();
    TailProcess partial({"-c", "100000", source("web1", one), source("down", down), source("web2", two)});
    EXPECT_EQ(partial.finish(), 1);
    EXPECT_EQ(bySource(partial.out), (std::map<QByteArray, QByteArray>{{"web1", one.content()}, {"web2", two.content()}}));
    EXPECT_TRUE(partial.err.startsWith("hvtail: down: cannot connect to " + down.address().toUtf8() + ": error 10061"))
        << partial.err.toStdString();
}

// -f over three services while lines are written to each: one is down at the start and comes up
// later, one restarts, one has its log rotated. Every line of each arrives once, in order, named.
TEST(HvtailSources, FollowGoesOnThroughADownARestartedAndARotatedService)
{
    RealService restarted;
    RealService rotated;
    RealService down;
    down.stop();
    restarted.write(sampleLines(0, 5));
    rotated.write(sampleLines(100, 5));
    down.write(sampleLines(200, 5));
    TailProcess tail({"-f", "-c", "100000", source("restarted", restarted), source("rotated", rotated),
                      source("down", down)});
    // The down one is reported and retried; the others' first tails do not wait for it.
    ASSERT_TRUE(tail.waitErr("hvtail: down: error 10061: Connection refused.; connecting again in 1 s"))
        << tail.err.toStdString();
    ASSERT_TRUE(tail.waitOut("rotated\t" + sampleLines(104, 1))) << tail.out.toStdString();

    QByteArray toRestarted = restarted.content();
    QByteArray toRotated = rotated.content();
    QByteArray toDown;
    int n = 0;
    const auto writeEach = [&](int count) {
        for (int i = 0; i < count; ++i, ++n) {
            const QByteArray a = sampleLines(1000 + n, 1), b = sampleLines(2000 + n, 1);
            restarted.append(a);
            rotated.append(b);
            toRestarted += a;
            toRotated += b;
        }
    };
    writeEach(10);
    ASSERT_TRUE(tail.waitOut("rotated\t" + sampleLines(2000 + n - 1, 1)));

    // The restart: lines written while it is down arrive after it is back.
    restarted.stop();
    ASSERT_TRUE(tail.waitErr("hvtail: restarted: the service closed the connection; connecting again in 1 s"));
    writeEach(10);
    restarted.start();
    // The rotation: once the old log's lines are out, it is renamed and begun anew.
    ASSERT_TRUE(tail.waitOut("rotated\t" + sampleLines(2000 + n - 1, 1)));
    ASSERT_TRUE(QFile::rename(rotated.logPath(), rotated.logPath() + ".1"));
    rotated.write(sampleLines(3000, 3));
    toRotated += sampleLines(3000, 3);
    ASSERT_TRUE(tail.waitOut("rotated\t" + sampleLines(3002, 1)));
    // The down one comes up: its tail, then its new lines. Its pauses have doubled meanwhile (up to
    // 30 s on a slow machine).
    down.start();
    toDown = down.content();
    ASSERT_TRUE(tail.waitOut("down\t" + sampleLines(204, 1), 60000));
    down.append(sampleLines(4000, 3));
    toDown += sampleLines(4000, 3);
    writeEach(10);
    ASSERT_TRUE(tail.waitOut("down\t" + sampleLines(4002, 1)));
    ASSERT_TRUE(tail.waitOut("restarted\t" + sampleLines(1000 + n - 1, 1)));
    ASSERT_TRUE(tail.waitOut("rotated\t" + sampleLines(2000 + n - 1, 1)));
    tail.interrupt();
    EXPECT_EQ(tail.finish(), 0) << tail.err.toStdString();
    auto lines = bySource(tail.out);
    EXPECT_EQ(lines.size(), 3u) << tail.out.toStdString();
    for (const auto& [name, expected] : {std::pair{"restarted", toRestarted}, {"rotated", toRotated}, {"down", toDown}})
        EXPECT_EQ(lines[name].toStdString(), expected.toStdString()) << name;
    EXPECT_TRUE(tail.err.contains("hvtail: rotated: the log was replaced or cut; its new tail follows"))
        << tail.err.toStdString();
}

// A reader that leaves ends every source's connection and the run, quietly.
TEST(HvtailSources, AClosedOutputEndsEverySource)
{
    RealService one;
    RealService two;
    one.write(sampleLines(0, 5));
    two.write(sampleLines(100, 5));
    QProcess shell;
    shell.start("bash", {"-c", "\"$0\" -f \"$1\" \"$2\" | head -n 1; echo \"status ${PIPESTATUS[0]}\" >&2", HV_HVTAIL_PATH,
                         source("one", one), source("two", two)});
    QByteArray out;
    ASSERT_TRUE(waitUntil([&] {
        out += shell.readAllStandardOutput();
        return out.contains('\n');
    }));
    one.append(sampleLines(5, 1));
    two.append(sampleLines(105, 1));
    ASSERT_TRUE(waitUntil([&] { return shell.state() == QProcess::NotRunning; }));
    EXPECT_EQ(shell.readAllStandardError(), "status 0\n");
}
