// The alert rules over counted lines: what fires, once a minute at most, only for appended lines; the
// rules kept in a profile.
#include "client/settings/modINI.h"
#include "client/summary/AlertEngine.h"
#include "client/summary/LogSummary.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Builds a log line for the UTC second `t` with a size of 10 and no referrer. The C locale keeps
// the month name English on any machine.
QByteArray line(qint64 t, const char* host, const char* path, int status)
{
    const QDateTime time = QDateTime::fromSecsSinceEpoch(t, Qt::UTC);
    return QByteArray(host) + " - - [" + QLocale(QLocale::C).toString(time, QStringLiteral("dd/MMM/yyyy:HH:mm:ss")).toLatin1()
        + " +0000] \"GET " + path + " HTTP/1.1\" " + QByteArray::number(status) + " 10 \"-\" \"Mozilla/5.0\"";
}

// Drives an AlertEngine by hand: take() reads a text into fields and passes both on, and the
// alerts gather in `fired`. The engine's clock is clockMs, which moves only when a test moves it,
// apart from the times written in the lines.
struct Harness {
    AlertEngine engine;
    SummaryLineReader reader;
    qint64 clockMs = 0;
    std::vector<AlertEvent> fired;

    explicit Harness(std::vector<AlertRule> rules)
    {
        engine.setRules(std::move(rules));
        // This and onAlert capture `this`, so a Harness must stay where it was built and not be
        // copied or moved.
        engine.setClock([this] { return clockMs; });
        // Hosts in "10." are country 1, those in "20." country 2, and the rest unknown (-1).
        engine.setCountries([](QByteArrayView host) { return host.startsWith("10.") ? 1 : host.startsWith("20.") ? 2 : -1; },
                            [](int n) { return n == 1 ? QStringLiteral("Andorra") : QStringLiteral("Brasil"); });
        engine.onAlert = [this](const AlertEvent& e) { fired.push_back(e); };
    }
    void take(const QByteArray& text, bool appended = true)
    {
        engine.take(reader.read(text), text, appended);
    }
};

AlertRule rule(AlertRule::Kind kind, qint64 threshold = 0, const char* text = "")
{
    AlertRule r;
    r.kind = kind;
    r.threshold = threshold;
    r.text = QString::fromUtf8(text);
    // The description serves as the name, by which the tests tell which rule fired.
    r.name = r.description();
    return r;
}

} // namespace

TEST(AlertEngine, EachRuleFiresOnWhatItWatches)
{
    const qint64 t = 1760000000;
    const struct {
        AlertRule rule;
        std::vector<QByteArray> quiet;   // lines that must not fire
        QByteArray firing;               // the line that fires next
    } cases[] = {
        // More than 3 5xx within 60 s: the fourth fires, not 3 nor ones spread over more than a minute.
        {rule(AlertRule::Kind::ServerErrors, 3),
         {line(t - 100, "10.0.0.1", "/x", 500), line(t, "10.0.0.1", "/x", 500), line(t + 1, "10.0.0.1", "/y", 200),
          line(t + 2, "10.0.0.1", "/x", 503), line(t + 59, "10.0.0.1", "/x", 404), line(t + 59, "10.0.0.1", "/x", 502)},
         line(t + 59, "10.0.0.1", "/x", 500)},
        {rule(AlertRule::Kind::PathMatch, 0, "WP-LOGIN"),
         {line(t, "10.0.0.1", "/index.html", 200), line(t, "10.0.0.1", "/wp-logi", 200)},
         line(t, "10.0.0.1", "/blog/wp-login.php?x=1", 404)},
        // More than 2 requests of one visitor in a minute; others' requests do not count for it.
        {rule(AlertRule::Kind::VisitorRate, 2),
         {line(t, "10.0.0.1", "/", 200), line(t + 1, "10.0.0.2", "/", 200), line(t + 30, "10.0.0.1", "/", 200),
          line(t + 61, "10.0.0.2", "/", 200), line(t + 62, "10.0.0.1", "/", 200)},
         line(t + 70, "10.0.0.1", "/", 200)},
        // Countries seen in the log read whole (below) are known; an unknown country is none.
        {rule(AlertRule::Kind::NewCountry),
         {line(t, "10.0.0.7", "/", 200), line(t, "99.0.0.1", "/", 200)},
         line(t, "20.0.0.1", "/", 200)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rule.name.toStdString());
        Harness h({c.rule});
        // This line has a path the PathMatch rule looks for, so only `appended` being false keeps
        // it quiet. It makes country 1 known for the NewCountry case, and at t - 500 it lies too
        // far back to add to the counts per minute.
        h.take(line(t - 500, "10.9.9.9", "/wp-login.php", 500), false);   // a log read whole: no alert
        for (const QByteArray& quiet : c.quiet)
            h.take(quiet);
        // The message is evaluated only when the check fails, and then `fired` has a front
        // element.
        EXPECT_TRUE(h.fired.empty()) << h.fired.front().message.toStdString();
        h.take(c.firing);
        // Must be an ASSERT: the checks below read fired[0].
        ASSERT_EQ(h.fired.size(), 1u);
        EXPECT_EQ(h.fired[0].rule, c.rule.name);
        EXPECT_EQ(h.fired[0].line, c.firing);
        EXPECT_FALSE(h.fired[0].message.isEmpty());
    }
}

TEST(AlertEngine, ARuleFiresAtMostOnceAMinute)
{
    // "/admin/x" contains both texts, so both rules match it, while "/admin" matches only the
    // first. That shows the quiet time is kept per rule.
    Harness h({rule(AlertRule::Kind::PathMatch, 0, "/admin"), rule(AlertRule::Kind::PathMatch, 0, "/admin/x")});
    h.take(line(1760000000, "10.0.0.1", "/admin", 200));
    // One millisecond short of the quiet time, the first rule must still be silent; the step of 1
    // below reaches it exactly, and the rule may fire again.
    h.clockMs += AlertEngine::kQuietMs - 1;
    h.take(line(1760000001, "10.0.0.1", "/admin/x", 200));   // the second rule fires; the first is quiet
    ASSERT_EQ(h.fired.size(), 2u);
    EXPECT_EQ(h.fired[1].rule, h.engine.rules()[1].name);
    h.clockMs += 1;
    h.take(line(1760000002, "10.0.0.1", "/admin", 200));
    ASSERT_EQ(h.fired.size(), 3u);
    EXPECT_EQ(h.fired[2].rule, h.engine.rules()[0].name);
}

TEST(AlertEngine, FollowsTheSummaryOfAGrowingLog)
{
    Harness h({rule(AlertRule::Kind::PathMatch, 0, "secret")});
    LogSummary summary;
    // Set before the first follow(), so the engine also gets the lines of the log read whole, with
    // `appended` false.
    summary.onCounted = [&h](const SummaryLine& f, QByteArrayView text, bool appended) { h.engine.take(f, text, appended); };
    LogIndex index;
    QByteArray text = line(1760000000, "10.0.0.1", "/secret", 200) + "\r\n";
    // The summary has followed nothing yet, so the "/secret" line counts as part of a log read
    // whole and raises no alert.
    summary.follow(index, index.update(LogSnapshot::fromText(text)));
    EXPECT_TRUE(h.fired.empty());
    // The old text stays in front, so only these two lines are new. The clock has not moved, so
    // the alert also shows that the first "/secret" line started no quiet time.
    text += line(1760000001, "10.0.0.2", "/public", 200) + "\r\n" + line(1760000002, "10.0.0.3", "/secret/2", 200) + "\r\n";
    summary.follow(index, index.update(LogSnapshot::fromText(text)));
    ASSERT_EQ(h.fired.size(), 1u);
    EXPECT_TRUE(h.fired[0].line.contains("/secret/2"));
}

TEST(AlertProfile, RulesRoundTripThroughAProfileAndBadOnesAreNamed)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("perfil.hvp"));
    // A key of another section, written first, to check below that saving the rules leaves the
    // rest of the profile alone.
    modINI::IniWrite(file, QStringLiteral("main"), QStringLiteral("ip"), QStringLiteral("web1"));
    AlertRule withCommand = rule(AlertRule::Kind::VisitorRate, 120);
    withCommand.name = QStringLiteral("Martillo");
    // Quotes, a dollar sign and a semicolon are characters a settings file could take for its own
    // syntax, which makes this a hard text to bring back unchanged.
    withCommand.command = QStringLiteral("notify-send 'dos palabras' \"$HOME\"; rm -rf /");
    const std::vector<AlertRule> rules = {rule(AlertRule::Kind::ServerErrors, 25), rule(AlertRule::Kind::PathMatch, 0, "/wp-admin"),
                                          withCommand, rule(AlertRule::Kind::NewCountry)};
    ASSERT_TRUE(AlertProfile::write(file, rules));
    EXPECT_EQ(AlertProfile::read(file), rules);
    EXPECT_EQ(modINI::IniRead(file, QStringLiteral("main"), QStringLiteral("ip")), QStringLiteral("web1"));

    // The keys count rules from 1: this gives rules[1] an unknown kind, and the next line gives
    // rules[2] a threshold that is no number.
    modINI::IniWrite(file, QStringLiteral("alertas"), QStringLiteral("regla2.tipo"), QStringLiteral("otra"));
    modINI::IniWrite(file, QStringLiteral("alertas"), QStringLiteral("regla3.umbral"), QStringLiteral("mucho"));
    QStringList problems;
    const std::vector<AlertRule> read = AlertProfile::read(file, &problems);
    // One bad rule must not stop the reading: the first and the fourth are still returned, in
    // order, with one problem noted for each rule left out.
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0], rules[0]);
    EXPECT_EQ(read[1], rules[3]);
    EXPECT_EQ(problems.size(), 2);
    // A profile that does not exist reads as one without rules.
    EXPECT_TRUE(AlertProfile::read(dir.filePath(QStringLiteral("none.hvp"))).empty());
}
