// Entries of a service list as users write them, read into name, host field and path, and the
// malformed ones refused with a reason.
#include "client/connection/ServiceAddress.h"

#include <gtest/gtest.h>

TEST(ServiceAddress, ReadsEveryWrittenForm)
{
    const struct {
        const char* text;
        const char* name;
        bool given;
        const char* host;
        const char* path;
        bool ssh;
    } cases[] = {
        {"web1:/var/log/a.log", "web1", false, "web1", "/var/log/a.log", false},
        {"web1:6000:/var/log/a.log", "web1:6000", false, "web1:6000", "/var/log/a.log", false},
        {"front=10.0.0.5:/var/log/a.log", "front", true, "10.0.0.5", "/var/log/a.log", false},
        {"a_1-b.c=web1:6000:/var/log/x=y:z.log", "a_1-b.c", true, "web1:6000", "/var/log/x=y:z.log", false},
        {"[::1]:6000:/var/log/a.log", "[::1]:6000", false, "[::1]:6000", "/var/log/a.log", false},
        {"::1:/var/log/a.log", "::1", false, "::1", "/var/log/a.log", false},
        {"ssh://web1/var/log/a.log", "web1", false, "ssh://web1", "/var/log/a.log", true},
        {"ssh://ana@web1:2222/var/log/a.log", "web1:2222", false, "ssh://ana@web1:2222", "/var/log/a.log", true},
        {"w2=ssh://ana@[::1]/var/log/a.log", "w2", true, "ssh://ana@[::1]", "/var/log/a.log", true},
        {"  web1:/a.log ", "web1", false, "web1", "/a.log", false},
    };
    for (const auto& c : cases) {
        QString error;
        const auto a = ServiceAddress::parse(QString::fromUtf8(c.text), &error);
        // Stops the test here, since the checks below dereference the result.
        ASSERT_TRUE(a) << c.text << ": " << error.toStdString();
        EXPECT_EQ(a->name(), QString::fromUtf8(c.name)) << c.text;
        EXPECT_EQ(a->hasGivenName(), c.given) << c.text;
        EXPECT_EQ(a->host(), QString::fromUtf8(c.host)) << c.text;
        EXPECT_EQ(a->path(), QString::fromUtf8(c.path)) << c.text;
        EXPECT_EQ(a->isSsh(), c.ssh) << c.text;
        // Written back, it reads the same.
        const auto again = ServiceAddress::parse(a->text());
        ASSERT_TRUE(again) << a->text().toStdString();
        // Compared with the first result's text, not with the row: the padded entry has already
        // lost its blanks.
        EXPECT_EQ(again->text(), a->text());
        EXPECT_EQ(again->name(), a->name());
    }
}

// A ';' in the path is refused because it ends a field in the configuration message, so "/a;b.log"
// would arrive as "/a". A host starting with '-' would be taken by ssh as an option; the '=' in
// that row must not make its front part a name either.
TEST(ServiceAddress, RefusesMalformedEntriesWithAReason)
{
    const struct {
        const char* text;
        const char* why;  // a part of the reason
    } cases[] = {
        {"", "no ':' and absolute path"},
        {"web1", "no ':' and absolute path"},
        {"web1:6000", "no ':' and absolute path"},
        {"web1:relative.log", "no ':' and absolute path"},
        {"web1:70000:/a.log", "not a host or host:port"},
        {"web 1:/a.log", "not a host or host:port"},
        {":/a.log", "not a host or host:port"},
        {"web1:/a;b.log", "cannot be asked for"},
        {"=web1:/a.log", "not a name"},
        {"we b=web1:/a.log", "not a name"},
        {"w\t1=web1:/a.log", "not a name"},
        {"ssh://web1", "empty or not absolute"},
        {"ssh://-oProxyCommand=x/a.log", "not a host name ssh can take"},
        {"n=ssh://web1:0/a.log", "not an ssh port"},
    };
    for (const auto& c : cases) {
        // Fresh for each row, so a reason left by an earlier entry cannot satisfy the check.
        QString error;
        EXPECT_FALSE(ServiceAddress::parse(QString::fromUtf8(c.text), &error)) << c.text;
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.why))) << c.text << ": " << error.toStdString();
    }
    // Both sides of the length limit: one character over is refused, exactly the limit is
    // accepted. The error argument may be left out.
    EXPECT_FALSE(ServiceAddress::parse(QString(ServiceAddress::kMaxNameLength + 1, 'a') + "=web1:/a.log"));
    EXPECT_TRUE(ServiceAddress::parse(QString(ServiceAddress::kMaxNameLength, 'a') + "=web1:/a.log"));
}
