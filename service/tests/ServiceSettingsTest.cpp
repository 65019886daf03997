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
        {"empty file: defaults", "", true, {"/var/log"}, 5998, ""},
        {"all keys", "# comment\n[service]\nallow = /srv/a:/srv/b\nport = 6000\nlisten = 127.0.0.1\n", true,
         {"/srv/a", "/srv/b"}, 6000, "127.0.0.1"},
        {"other sections ignored", "[tray]\nicon=x\n[service]\nport=1\n", true, {"/var/log"}, 1, ""},
        {"empty allow entries skipped", "[service]\nallow=:/a::\n", true, {"/a"}, 5998, ""},
        {"unknown key", "[service]\nalow=/a\n", false, {}, 0, ""},
        {"relative allow", "[service]\nallow=logs\n", false, {}, 0, ""},
        {"allow names nothing", "[service]\nallow=:\n", false, {}, 0, ""},
        {"port not a number", "[service]\nport=http\n", false, {}, 0, ""},
        {"port too big", "[service]\nport=65536\n", false, {}, 0, ""},
        {"listen not an address", "[service]\nlisten=localhost\n", false, {}, 0, ""},
        {"line without =", "[service]\nport\n", false, {}, 0, ""},
        {"key outside a section", "port=1\n", false, {}, 0, ""},
        {"broken section header", "[service\n", false, {}, 0, ""},
    };
    for (const Case& c : cases) {
        ServiceSettings s;
        QString error;
        const bool ok = ServiceSettings::parse(c.text, "test.conf", s, error);
        EXPECT_EQ(ok, c.ok) << c.name << ": " << error.toStdString();
        if (ok && c.ok) {
            EXPECT_EQ(s.allow, c.allow) << c.name;
            EXPECT_EQ(s.port, c.port) << c.name;
            EXPECT_EQ(s.listen, c.listen) << c.name;
        } else if (!ok) {
            EXPECT_TRUE(error.startsWith("test.conf:")) << c.name;
        }
    }
}

TEST(ServiceSettings, MissingFileMeansDefaultsUnreadableFileIsAnError)
{
    QTemporaryDir dir;
    ServiceSettings s;
    QString error;
    EXPECT_TRUE(ServiceSettings::load(dir.filePath("none.conf"), s, error));
    EXPECT_EQ(s.port, 5998);
    EXPECT_EQ(s.allow, QStringList{"/var/log"});

    EXPECT_FALSE(ServiceSettings::load(dir.path(), s, error));  // a directory
    EXPECT_FALSE(error.isEmpty());

    const QString broken = dir.filePath("broken.conf");
    {
        QFile f(broken);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[service]\nport=x\n");
    }
    error.clear();
    EXPECT_FALSE(ServiceSettings::load(broken, s, error));
    EXPECT_TRUE(error.contains("port")) << error.toStdString();

    const QString good = dir.filePath("good.conf");
    {
        QFile f(good);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[service]\nport=7000\n");
    }
    qputenv("HALVORAN_CONFIG", QFile::encodeName(good));
    EXPECT_EQ(ServiceSettings::defaultPath(), good);
    EXPECT_TRUE(ServiceSettings::load(ServiceSettings::defaultPath(), s, error));
    EXPECT_EQ(s.port, 7000);
    qunsetenv("HALVORAN_CONFIG");
    EXPECT_EQ(ServiceSettings::defaultPath(), QString("/etc/halvoran/halvoran.conf"));
}
