/*
 * Feeds configuration text and files to ServiceSettings and checks the resulting fields, the error
 * text and the callers that the client list admits. The table tests parse each row from memory
 * into a fresh settings object, so nothing carries over from one row to the next. The name
 * "test.conf" given to parse is only a label there, expected at the start of the error messages.
 * Loading from disk is tested with files in a temporary directory and with the packaged example.
 * Defaults are written out as numbers in several tests, so changing one means changing each of
 * those places.
 */
#include "service/ServiceSettings.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(ServiceSettings, ParsesTheServiceSection)
{
    struct Case {
        const char* name;
        QByteArray text;
        bool ok;
        QStringList allow;
        int port;
        QString listen;
    } cases[] = {
        {"empty file: defaults, on this machine only", "", true, {"/var/log"}, 5998, "127.0.0.1"},
        {"all keys", "# comment\n[service]\nallow = /srv/a:/srv/b\nport = 6000\nlisten = 127.0.0.1\n", true,
         {"/srv/a", "/srv/b"}, 6000, "127.0.0.1"},
        {"other sections ignored", "[tray]\nicon=x\n[service]\nport=1\n", true, {"/var/log"}, 1, "127.0.0.1"},
        {"empty allow entries skipped", "[service]\nallow=:/a::\n", true, {"/a"}, 5998, "127.0.0.1"},
        {"listen empty: every address", "[service]\nlisten =\n", true, {"/var/log"}, 5998, ""},
        {"unknown key", "[service]\nalow=/a\n", false, {}, 0, ""},
        {"relative allow", "[service]\nallow=logs\n", false, {}, 0, ""},
        {"allow names nothing", "[service]\nallow=:\n", false, {}, 0, ""},
        {"port not a number", "[service]\nport=http\n", false, {}, 0, ""},
        {"port too big", "[service]\nport=65536\n", false, {}, 0, ""},
        {"listen not an address", "[service]\nlisten=localhost\n", false, {}, 0, ""},
        {"listen on IPv6 loopback", "[service]\nlisten=::1\n", true, {"/var/log"}, 5998, "::1"},
        {"listen on every IPv6 and IPv4 address", "[service]\nlisten = ::\n", true, {"/var/log"}, 5998, "::"},
        {"listen in brackets", "[service]\nlisten=[2001:db8::5]\n", true, {"/var/log"}, 5998, "2001:db8::5"},
        {"listen with a port", "[service]\nlisten=[::1]:6000\n", false, {}, 0, ""},
        {"line without =", "[service]\nport\n", false, {}, 0, ""},
        {"key outside a section", "port=1\n", false, {}, 0, ""},
        {"broken section header", "[service\n", false, {}, 0, ""},
    };
    for (const Case& c : cases) {
        ServiceSettings s;
        QString error;
        const bool ok = ServiceSettings::parse(c.text, "test.conf", s, error);
        // EXPECT rather than ASSERT, so one wrong row does not hide the results of the rows after
        // it.
        EXPECT_EQ(ok, c.ok) << c.name << ": " << error.toStdString();
        // Both flags are needed: a row that parses although it should be refused has already
        // failed above, and its expected values mean nothing.
        if (ok && c.ok) {
            EXPECT_EQ(s.allow, c.allow) << c.name;
            EXPECT_EQ(s.port, c.port) << c.name;
            EXPECT_EQ(s.listen, c.listen) << c.name;
        } else if (!ok) {
            // The message begins with the name handed to parse, which tells an administrator which
            // file to correct.
            EXPECT_TRUE(error.startsWith("test.conf:")) << c.name;
        }
    }
}

TEST(ServiceSettings, MissingFileMeansDefaultsUnreadableFileIsAnError)
{
    QTemporaryDir dir;
    // One settings object serves all the loads below, so each later check must expect a value that
    // the earlier loads could not have left behind.
    ServiceSettings s;
    QString error;
    EXPECT_TRUE(ServiceSettings::load(dir.filePath("none.conf"), s, error));
    EXPECT_EQ(s.port, 5998);
    EXPECT_EQ(s.allow, QStringList{"/var/log"});

    // The path exists but cannot be read as a file, so it must not pass for a missing one and
    // quietly give the defaults.
    EXPECT_FALSE(ServiceSettings::load(dir.path(), s, error));  // a directory
    EXPECT_FALSE(error.isEmpty());

    const QString broken = dir.filePath("broken.conf");
    {
        // The inner block closes the file, which writes out QFile's buffer; without it, load could
        // find the file still empty.
        QFile f(broken);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[service]\nport=x\n");
    }
    // Drops the text left by the directory failure, so the check for "port" sees only what this
    // load reports.
    error.clear();
    EXPECT_FALSE(ServiceSettings::load(broken, s, error));
    EXPECT_TRUE(error.contains("port")) << error.toStdString();

    const QString good = dir.filePath("good.conf");
    {
        QFile f(good);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[service]\nport=7000\n");
    }
    // The variable belongs to the whole process and would redirect defaultPath in later tests.
    // Between setting and unsetting it there are only EXPECTs, which do not leave the function, so
    // the cleanup is reached even when a check fails. An ASSERT here could skip it.
    qputenv("HALVORAN_CONFIG", QFile::encodeName(good));
    EXPECT_EQ(ServiceSettings::defaultPath(), good);
    EXPECT_TRUE(ServiceSettings::load(ServiceSettings::defaultPath(), s, error));
    // 7000 is neither the default nor a value used earlier in this test, so it can only come from
    // the file named by the variable.
    EXPECT_EQ(s.port, 7000);
    qunsetenv("HALVORAN_CONFIG");
    EXPECT_EQ(ServiceSettings::defaultPath(), QString("/etc/halvoran/halvoran.conf"));
}

TEST(ServiceSettings, ClientsSetting)
{
    struct Case {
        const char* name;
        QByteArray value;
        bool ok;
        QStringList allowed;
        QStringList refused;
    } cases[] = {
        {"absent or empty: everyone", "", true, {"203.0.113.9", "127.0.0.1"}, {}},
        {"one address", "192.168.1.20", true, {"192.168.1.20"}, {"192.168.1.21", "127.0.0.1"}},
        {"networks with both separators and blanks", " 10.0.0.0/8 , 192.168.1.0/24:127.0.0.1 ", true,
         {"10.200.3.4", "192.168.1.255", "127.0.0.1"}, {"192.168.2.1", "11.0.0.1", "127.0.0.2"}},
        {"host bits of a network are ignored", "192.168.1.77/24", true, {"192.168.1.1"}, {"192.168.0.1"}},
        {"/0 is everyone", "0.0.0.0/0", true, {"8.8.8.8"}, {}},
        {"/32 is one address", "10.1.1.1/32", true, {"10.1.1.1"}, {"10.1.1.0"}},
        {"empty entries skipped", ",,10.1.1.1::", true, {"10.1.1.1"}, {"10.1.1.2"}},
        {"IPv6 loopback", "::1", true, {"::1", "0:0:0:0:0:0:0:1"}, {"::2", "127.0.0.1", "::ffff:127.0.0.1"}},
        {"IPv6 network and IPv4 together", "2001:db8::/32, 127.0.0.1", true,
         {"2001:db8::1", "2001:db8:ffff::9", "127.0.0.1"}, {"2001:db9::1", "::1", "10.0.0.1"}},
        {"IPv6 network with host bits and an odd prefix", "2001:db8:abcd::77/45", true,
         {"2001:db8:abc8::1", "2001:db8:abcf:ffff::1"}, {"2001:db8:abd0::1"}},
        {"callers of a dual-stack listener judged as IPv4", "10.0.0.0/8", true,
         {"::ffff:10.1.2.3", "10.1.2.3"}, {"::ffff:11.1.2.3", "::a01:203"}},
        {"an IPv4-mapped entry is its IPv4 network", "::ffff:192.168.0.0/112", true,
         {"192.168.7.7", "::ffff:192.168.7.7"}, {"192.169.0.1"}},
        {"/0 of IPv6 is every IPv6 caller", "::/0", true, {"2001:db8::1", "::1"}, {"127.0.0.1"}},
        {"a link-local caller with its zone", "fe80::/10", true, {"fe80::1%eth0"}, {"fe00::1"}},
        {"old ':' lists next to IPv6 entries", "10.0.0.1:10.0.0.2, ::1", true,
         {"10.0.0.1", "10.0.0.2", "::1"}, {"10.0.0.3"}},
    };
    for (const Case& c : cases) {
        ServiceSettings s;
        QString error;
        const bool ok = ServiceSettings::parse("[service]\nclients = " + c.value + "\n", "test.conf", s, error);
        ASSERT_EQ(ok, c.ok) << c.name << ": " << error.toStdString();
        if (!ok) {
            EXPECT_TRUE(error.contains("clients")) << c.name;
            continue;
        }
        // Callers are passed as text, so different spellings of one address, such as ::1 and
        // 0:0:0:0:0:0:0:1, must get the same verdict.
        for (const QString& address : c.allowed)
            EXPECT_TRUE(s.clients.allows(address)) << c.name << ": " << address.toStdString();
        for (const QString& address : c.refused)
            EXPECT_FALSE(s.clients.allows(address)) << c.name << ": " << address.toStdString();
    }
}

// A wrong entry stops the service with the entry's number, its text and the reason.
TEST(ServiceSettings, ClientsErrorsNameTheEntryAndTheReason)
{
    const struct {
        QByteArray value;
        const char* entry;   // "entry N (text)"
        const char* reason;
    } cases[] = {
        {"localhost", "entry 1 (localhost)", "not an IPv4 or IPv6 address"},
        {"::1, 10.0.0.0/33", "entry 2 (10.0.0.0/33)", "IPv4 network is 0 to 32"},
        {"2001:db8::/129", "entry 1 (2001:db8::/129)", "IPv6 network is 0 to 128"},
        {"10.0.0.0/x", "entry 1 (10.0.0.0/x)", "IPv4 network is 0 to 32"},
        {"10.0.0.0/", "entry 1 (10.0.0.0/)", "IPv4 network is 0 to 32"},
        {"10.0.0", "entry 1 (10.0.0)", "not an IPv4 or IPv6 address"},
        {"10.0.0.1:10.0.0.2, 10.0.0.1:foo", "entry 3 (10.0.0.1:foo)", "not an IPv4 or IPv6 address"},
        {"::1::2", "entry 1 (::1::2)", "not an IPv4 or IPv6 address"},
        {"::ffff:10.0.0.0/95", "entry 1 (::ffff:10.0.0.0/95)", "IPv4 network is 0 to 32"},
        {"[::1]:6000", "entry 1 ([::1]:6000)", "not an IPv4 or IPv6 address"},
    };
    for (const auto& c : cases) {
        ServiceSettings s;
        QString error;
        EXPECT_FALSE(ServiceSettings::parse("[service]\nclients = " + c.value + "\n", "test.conf", s, error))
            << c.value.constData();
        // Number and text must follow "clients: " directly, while the reason below may stand
        // anywhere in the message.
        EXPECT_TRUE(error.contains(QStringLiteral("clients: ") + c.entry)) << error.toStdString();
        EXPECT_TRUE(error.contains(c.reason)) << error.toStdString();
    }
}

// The example shipped for administrators is read as it stands, and means the defaults but for listen:
// it keeps the service on this machine, for clients that come through SSH.
TEST(ServiceSettings, PackagedExampleIsValid)
{
    ServiceSettings s;
    QString error;
    // The directory macro is joined to the file name at compile time, so it has to expand to a
    // plain string literal.
    ASSERT_TRUE(ServiceSettings::load(QStringLiteral(HV_PACKAGING_DIR "/halvoran.conf"), s, error))
        << error.toStdString();
    EXPECT_EQ(s.allow, QStringList{"/var/log"});
    EXPECT_EQ(s.port, 5998);
    EXPECT_EQ(s.listen, QStringLiteral("127.0.0.1"));
    // An empty list admits everyone, so in this example it is the listen address that keeps other
    // machines out.
    EXPECT_TRUE(s.clients.isEmpty());
}

TEST(ServiceSettings, StartingConnectionsAndGivingWay)
{
    // Zero is valid only for give_way_after, where it switches the feature off; the other two need
    // at least 1. Values are bare numbers of seconds or connections, so "10s" is refused rather
    // than read as 10.
    struct Case {
        const char* name;
        QByteArray text;
        bool ok;
        int maxStartups;
        int startupSeconds;
        int giveWaySeconds;
    } cases[] = {
        {"defaults", "", true, 10, 10, 5},
        {"all three", "max_startups = 20\nstartup_timeout = 30\ngive_way_after = 60\n", true, 20, 30, 60},
        {"never give way", "give_way_after = 0\n", true, 10, 10, 0},
        {"no starting connection", "max_startups = 0\n", false, 0, 0, 0},
        {"no time to configure", "startup_timeout = 0\n", false, 0, 0, 0},
        {"negative", "give_way_after = -1\n", false, 0, 0, 0},
        {"with a unit", "startup_timeout = 10s\n", false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        ServiceSettings s;
        QString error;
        // The section header is added here, so the rows hold only keys; a key outside a section
        // would be refused for that reason instead of its value.
        const bool ok = ServiceSettings::parse("[service]\n" + c.text, "test.conf", s, error);
        EXPECT_EQ(ok, c.ok) << c.name << ": " << error.toStdString();
        if (ok && c.ok) {
            EXPECT_EQ(s.maxStartups, c.maxStartups) << c.name;
            EXPECT_EQ(s.startupTimeoutSeconds, c.startupSeconds) << c.name;
            EXPECT_EQ(s.giveWaySeconds, c.giveWaySeconds) << c.name;
        }
    }
}

TEST(ServiceSettings, ClientLimits)
{
    // Zero turns the idle limit off but is refused for both client limits. The per-address limit
    // may equal the total, as in the rows with 1 and 50.
    struct Case {
        const char* name;
        QByteArray text;
        bool ok;
        int maxClients;
        int perAddress;
        int idleSeconds;
    } cases[] = {
        {"defaults", "", true, 8, 4, 120},
        {"one client: the behaviour of old", "max_clients = 1\nmax_clients_per_address = 1\n", true, 1, 1, 120},
        {"idle limit off", "idle_timeout = 0\n", true, 8, 4, 0},
        {"all three", "max_clients=50\nmax_clients_per_address=50\nidle_timeout=600\n", true, 50, 50, 600},
        {"no clients at all", "max_clients = 0\n", false, 0, 0, 0},
        {"per address 0", "max_clients_per_address = 0\n", false, 0, 0, 0},
        {"too many", "max_clients = 1001\n", false, 0, 0, 0},
        {"negative idle", "idle_timeout = -1\n", false, 0, 0, 0},
        {"idle with a unit", "idle_timeout = 120s\n", false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        ServiceSettings s;
        QString error;
        const bool ok = ServiceSettings::parse("[service]\n" + c.text, "test.conf", s, error);
        ASSERT_EQ(ok, c.ok) << c.name << ": " << error.toStdString();
        if (!ok) {
            // "max_clients" is also the beginning of max_clients_per_address, so the first test
            // accepts a message about either key.
            EXPECT_TRUE(error.contains("max_clients") || error.contains("idle_timeout")) << c.name;
            continue;
        }
        EXPECT_EQ(s.maxClients, c.maxClients) << c.name;
        EXPECT_EQ(s.maxClientsPerAddress, c.perAddress) << c.name;
        EXPECT_EQ(s.idleTimeoutSeconds, c.idleSeconds) << c.name;
    }
    // The packaged example names the limits with their defaults.
    ServiceSettings packaged;
    QString error;
    ASSERT_TRUE(ServiceSettings::load(QStringLiteral(HV_PACKAGING_DIR "/halvoran.conf"), packaged, error));
    QFile example(QStringLiteral(HV_PACKAGING_DIR "/halvoran.conf"));
    ASSERT_TRUE(example.open(QIODevice::ReadOnly));
    const QByteArray text = example.readAll();
    // This searches the raw text because parsing cannot tell a written default from an absent key.
    // The newlines on both sides demand a whole line: "# max_clients = 8" or "max_clients = 80"
    // would not match. Spacing counts too, so the example must keep one blank on each side of the
    // equals sign.
    for (const char* key : {"\nmax_clients = 8\n", "\nmax_clients_per_address = 4\n", "\nidle_timeout = 120\n",
                            "\nmax_startups = 10\n", "\nstartup_timeout = 10\n", "\ngive_way_after = 5\n"})
        EXPECT_TRUE(text.contains(key)) << key;
}
