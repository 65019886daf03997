/*
 * Checks the INI functions, the client settings and the profile files against real files. The
 * IniFiles fixture gives each of its tests a fresh temporary folder and records the missing-file
 * notices, so a test can demand a report or the lack of one. Tests compare either the exact bytes
 * on disk, which fixes the file's form, or the values read back. The notice function and the
 * settings path live outside the fixture, so whoever changes them must put them back.
 */
#include "client/settings/ClientSettings.h"
#include "client/settings/ProfileFile.h"
#include "client/settings/modINI.h"
#include "protocol/Protocol.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using modINI::IniRead;
using modINI::IniWrite;

// Opened without text conversion, so CRLF endings stay visible to the comparisons. A file that
// cannot be opened gives empty bytes, which no expected content here equals.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A failed ASSERT_TRUE leaves only this helper; the calling test goes on, already marked as
// failed. The file is closed when f goes out of scope, so the content is there for the next read.
void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Records the "File Not Found" notices instead of showing them.
class IniFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // The recorder holds a pointer to this fixture, so it must not stay installed after the
        // test.
        m_previous = modINI::setFileNotFoundNotice(
            [this](const QString& title, const QString& text) { m_notices << title + QLatin1Char('|') + text; });
    }
    // Runs before the fixture is destroyed, and so before the recorder's pointer to it goes bad.
    void TearDown() override { modINI::setFileNotFoundNotice(m_previous); }

    QString path(const QString& name) const { return m_dir.filePath(name); }

    // The folder and its files are deleted with the fixture, so no test sees another's files.
    QTemporaryDir m_dir;
    QStringList m_notices;
    // Empty when the default notice was in force; setting an empty function brings that default
    // back.
    modINI::NoticeFunction m_previous;
};

// The sample mixes "\n" and "\r\n" endings, blanks around names and values, and the same key in
// two sections. The second "ip" of the section must lose to the first, and "late" must not be
// found in "main" because "[next]" has ended it.
TEST_F(IniFiles, ReadFindsKeysWithoutRegardToCaseOrBlanks)
{
    const QString file = path(QStringLiteral("a.ini"));
    writeAll(file, "; comment\n"
                   "[Other]\n"
                   "ip=wrong\n"
                   "  [ Main ]  \r\n"
                   "  IP   =   127.0.0.1   \r\n"
                   "empty=\n"
                   "spaces inside = a  b \n"
                   "equals=x=y\n"
                   "ip=second\n"
                   "[next]\n"
                   "late=1\n");
    struct Case {
        const char* section;
        const char* key;
        const char* value;
    } cases[] = {
        {"main", "ip", "127.0.0.1"},
        {"MAIN", "Ip", "127.0.0.1"},
        {"other", "ip", "wrong"},
        {"main", "empty", ""},
        {"main", "spaces inside", "a  b"},
        {"main", "equals", "x=y"},
        {"main", "late", ""},
        {"main", "missing", ""},
        {"nosuch", "ip", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IniRead(file, QString::fromLatin1(c.section), QString::fromLatin1(c.key)), QString::fromLatin1(c.value))
            << c.section << "/" << c.key;
    }
    // A missing key or section gives "" silently; only a missing file is worth a notice.
    EXPECT_TRUE(m_notices.isEmpty());
}

TEST_F(IniFiles, ValuesAreCutAt254Bytes)
{
    const QString file = path(QStringLiteral("long.ini"));
    // The folder part has 9 characters, and 9 + 291 = 300, well past the limit of 254.
    const QString longPath = QStringLiteral("/var/log/") + QString(291, QLatin1Char('x'));
    ASSERT_EQ(longPath.size(), 300);
    ASSERT_TRUE(IniWrite(file, QStringLiteral("main"), QStringLiteral("logpath"), longPath));
    // The write stores all 300 bytes; the cut happens on reading. Each character here is one byte,
    // so left(254) gives the same cut.
    EXPECT_EQ(IniRead(file, QStringLiteral("main"), QStringLiteral("logpath")), longPath.left(254));
    // A two-byte character across the limit is left out whole.
    const QString accented = QString(253, QLatin1Char('a')) + QString::fromUtf8("\xc3\xa9") + QStringLiteral("zz");
    // The "é" takes bytes 253 and 254, so a cut after 254 bytes would keep half of it. The reader
    // goes back to 253.
    ASSERT_TRUE(IniWrite(file, QStringLiteral("main"), QStringLiteral("u"), accented));
    EXPECT_EQ(IniRead(file, QStringLiteral("main"), QStringLiteral("u")), QString(253, QLatin1Char('a')));
}

// The three writes take the three paths of IniWrite(). The first replaces a line in place, the
// second adds a key above the blank line that ends its section, and the third appends a new
// section at the end of the file. The comment, "custom" and the other section's "ip" must come
// through unchanged.
TEST_F(IniFiles, WriteKeepsEveryOtherLine)
{
    const QString file = path(QStringLiteral("keep.ini"));
    writeAll(file, "; my notes\n"
                   "[Main]\n"
                   "IP=old\n"
                   "custom=mine\n"
                   "\n"
                   "[other]\n"
                   "ip=other\n");
    ASSERT_TRUE(IniWrite(file, QStringLiteral("main"), QStringLiteral("ip"), QStringLiteral("10.0.0.1")));
    ASSERT_TRUE(IniWrite(file, QStringLiteral("main"), QStringLiteral("view"), QStringLiteral("2")));
    ASSERT_TRUE(IniWrite(file, QStringLiteral("third"), QStringLiteral("k"), QStringLiteral("v")));
    EXPECT_EQ(readAll(file), QByteArray("; my notes\n"
                                        "[Main]\n"
                                        "ip=10.0.0.1\n"
                                        "custom=mine\n"
                                        "view=2\n"
                                        "\n"
                                        "[other]\n"
                                        "ip=other\n"
                                        "[third]\n"
                                        "k=v\n"));
}

// A new file gets "\n" endings, while an existing CRLF file has the added line end in "\r\n" too.
TEST_F(IniFiles, WriteCreatesTheFileAndKeepsCrLf)
{
    const QString fresh = path(QStringLiteral("new.ini"));
    ASSERT_TRUE(IniWrite(fresh, QStringLiteral("settings"), QStringLiteral("rowcolors"), QStringLiteral("0")));
    EXPECT_EQ(readAll(fresh), QByteArray("[settings]\nrowcolors=0\n"));

    const QString dos = path(QStringLiteral("dos.ini"));
    writeAll(dos, "[settings]\r\nrowcolors=1\r\n");
    ASSERT_TRUE(IniWrite(dos, QStringLiteral("settings"), QStringLiteral("colorusers"), QStringLiteral("1")));
    EXPECT_EQ(readAll(dos), QByteArray("[settings]\r\nrowcolors=1\r\ncolorusers=1\r\n"));
}

// Unflattened, the value would add a "view" key of its own. With the breaks turned into blanks it
// stays on the "ip" line, and since only the first "=" divides, the rest comes back as part of the
// value.
TEST_F(IniFiles, ValueWithLineBreaksCannotAddKeys)
{
    const QString file = path(QStringLiteral("inject.ini"));
    ASSERT_TRUE(IniWrite(file, QStringLiteral("main"), QStringLiteral("ip"), QStringLiteral("1.2.3.4\n[main]\nview=3")));
    EXPECT_EQ(IniRead(file, QStringLiteral("main"), QStringLiteral("view")), QString());
    EXPECT_EQ(IniRead(file, QStringLiteral("main"), QStringLiteral("ip")), QStringLiteral("1.2.3.4 [main] view=3"));
}

TEST_F(IniFiles, MissingFileIsReportedOncePerRead)
{
    const QString missing = path(QStringLiteral("nothere.hvp"));
    EXPECT_EQ(IniRead(missing, QStringLiteral("main"), QStringLiteral("ip")), QString());
    EXPECT_EQ(m_notices, QStringList{QStringLiteral("File Not Found|") + missing + QStringLiteral(" not found.")});
    // A folder is not a file.
    m_notices.clear();
    // The folder exists, so this holds the reader to asking for a file and not just for something
    // at that path.
    EXPECT_EQ(IniRead(m_dir.path(), QStringLiteral("main"), QStringLiteral("ip")), QString());
    EXPECT_EQ(m_notices.size(), 1);
    // Writing to a place that cannot hold the file reports nothing and returns false.
    EXPECT_FALSE(IniWrite(path(QStringLiteral("no/such/folder/x.ini")), QStringLiteral("a"), QStringLiteral("b"),
                          QStringLiteral("c")));
}

TEST_F(IniFiles, FirstStartCreatesTheSettingsFileWithDefaults)
{
    // The folders "config" and "hvclient" do not exist in the fresh temporary folder, so the first
    // start has to create them as well.
    const QString file = path(QStringLiteral("config/hvclient/hvclient.ini"));
    ClientSettings::setFilePath(file);
    ASSERT_TRUE(ClientSettings::ensureFileExists());
    // The fallback "?" would show up in the comparison if a default had not been stored in the
    // file.
    for (const auto& [key, value] : kSettingDefaults)
        EXPECT_EQ(GS(QString::fromLatin1(key), QStringLiteral("?")), QString::fromLatin1(value)) << key;
    EXPECT_TRUE(m_notices.isEmpty());

    SS(QStringLiteral("startupmaximize"), QStringLiteral("1"));
    SS(QStringLiteral("viewleftpanel"), QStringLiteral(""));
    EXPECT_EQ(GS(QStringLiteral("startupmaximize"), QStringLiteral("0")), QStringLiteral("1"));
    EXPECT_EQ(GS(QStringLiteral("viewleftpanel"), QStringLiteral("1")), QStringLiteral("1"));   // empty: default
    EXPECT_EQ(GS(QStringLiteral("unknown"), QStringLiteral("x")), QStringLiteral("x"));

    // An existing file is left as it is.
    const QByteArray before = readAll(file);
    ASSERT_TRUE(ClientSettings::ensureFileExists());
    EXPECT_EQ(readAll(file), before);
    // Takes this test's path out of the shared settings, since its folder is deleted with the
    // fixture.
    ClientSettings::setFilePath(QString());
}

// Without ensureFileExists() the lookup must still work: it returns the caller's default, and the
// single read leaves a single notice.
TEST_F(IniFiles, MissingSettingsFileStillReportsWithoutTheFirstStartStep)
{
    ClientSettings::setFilePath(path(QStringLiteral("gone.ini")));
    EXPECT_EQ(GS(QStringLiteral("rowcolors"), QStringLiteral("1")), QStringLiteral("1"));
    EXPECT_EQ(m_notices.size(), 1);
    ClientSettings::setFilePath(QString());
}

TEST_F(IniFiles, ProfileRoundTrip)
{
    const QString file = path(QStringLiteral("site.hvp"));
    writeAll(file, "[main]\nnote=kept\n");
    // Filled by position: ip, numbytes, logpath, view. The fields after them stay empty, which
    // means a detected format and one service.
    const ProfileFields fields{QStringLiteral("127.0.0.1"), QStringLiteral("2000"),
                               QStringLiteral("/var/log/apache2/access.log"), 2};
    // A fixed moment and the C locale make the time and date lines predictable on any machine.
    const QDateTime when(QDate(2026, 5, 6), QTime(10, 0, 0));
    ASSERT_TRUE(ProfileFile::write(file, fields, when, QLocale::c()));
    // The seven keys follow the existing "note" in the order write() saves them. There is no
    // "logformat" line and no "servicios" section, because an empty format and a single service
    // write neither into a file that had none.
    const QByteArray expected = "[main]\nnote=kept\nversion=" + protocol::versionText() + "\ntime="
        + QLocale::c().toString(when.time(), QLocale::LongFormat).toUtf8()
        + "\ndate=" + QLocale::c().toString(when.date(), QLocale::ShortFormat).toUtf8()
        + "\nip=127.0.0.1\nnumbytes=2000\nlogpath=/var/log/apache2/access.log\nview=2\n";
    EXPECT_EQ(readAll(file), expected);

    const ProfileFields back = ProfileFile::read(file);
    EXPECT_EQ(back.ip, fields.ip);
    EXPECT_EQ(back.numbytes, fields.numbytes);
    EXPECT_EQ(back.logpath, fields.logpath);
    EXPECT_EQ(back.view, 2);

    // Saving again replaces the seven keys.
    ASSERT_TRUE(ProfileFile::write(file, {QStringLiteral("10.0.0.2"), QStringLiteral("500"), QStringLiteral("/l"), 3},
                                   when, QLocale::c()));
    // Counting the text in the whole file shows that the second save replaced the line, where a
    // comparison of values would not notice a duplicate.
    EXPECT_EQ(readAll(file).count("ip="), 1);
    EXPECT_EQ(ProfileFile::read(file).view, 3);
    EXPECT_TRUE(m_notices.isEmpty());
}

TEST_F(IniFiles, MissingProfileReportsEachReadAndGivesEmptyFields)
{
    const ProfileFields fields = ProfileFile::read(path(QStringLiteral("absent.hvp")));
    // One notice each for ip, numbytes, logpath and view. The format and the services are read
    // only when the file exists, so they add none.
    EXPECT_EQ(m_notices.size(), 4);
    EXPECT_TRUE(fields.ip.isEmpty());
    EXPECT_TRUE(fields.numbytes.isEmpty());
    EXPECT_TRUE(fields.logpath.isEmpty());
    EXPECT_EQ(fields.view, 1);
}

// The rows " 2" and "02" would select tab 2 if the text were parsed as a number; the exact
// comparison sends them to tab 1.
TEST(ProfileView, OnlyOneToFourSelectATab)
{
    const std::pair<const char*, int> cases[] = {{"1", 1}, {"2", 2}, {"3", 3}, {"4", 4}, {"", 1}, {"5", 1}, {"0", 1},
                                                 {" 2", 1}, {"02", 1}, {"tabla", 1}};
    for (const auto& [text, view] : cases)
        EXPECT_EQ(ProfileFile::viewFromText(QString::fromLatin1(text)), view) << text;
}

} // namespace

TEST_F(IniFiles, ProfileKeepsTheLogFormatLongStringsIncluded)
{
    const QString file = path(QStringLiteral("format.hvp"));
    // Made to be hard to store: it has blanks where a cut could fall, the comment signs ";" and
    // "#", an "ñ" of two bytes that must not be split, and quotes that must come back as they are.
    QString longFormat = QStringLiteral("log_format main '$remote_addr - $remote_user [$time_local] \"$request\" ; ");
    // With 600 characters or more and at most 250 bytes to a piece, the format needs at least
    // three keys.
    while (longFormat.size() < 600)
        longFormat += QStringLiteral("$status $body_bytes_sent \"$http_referer\" \"$http_user_agent\" # ñ ");
    longFormat += QStringLiteral("end';");
    // The order matters because all three go into the same file: "caddy" must not be continued by
    // the long format's second piece, and the empty format must clear "caddy" itself.
    for (const QString& format : {longFormat, QStringLiteral("caddy"), QString()}) {
        ProfileFields fields{QStringLiteral("h"), QStringLiteral("2000"), QStringLiteral("/l"), 1};
        fields.logformat = format;
        ASSERT_TRUE(ProfileFile::write(file, fields));
        // These formats have no blanks at either end, so trimmed() leaves them whole and the
        // comparison covers every character.
        EXPECT_EQ(ProfileFile::read(file).logformat, format.trimmed());
    }
    EXPECT_TRUE(m_notices.isEmpty());
}

// Follows one file from three services down to one, then opens a profile that has no services
// section.
TEST_F(IniFiles, ProfileKeepsSeveralServicesAndAnOldProfileOpensAsOne)
{
    const QString file = path(QStringLiteral("fleet.hvp"));
    ProfileFields fields{QStringLiteral("10.0.0.1"), QStringLiteral("2000"), QStringLiteral("/var/log/a.log"), 2};
    fields.name = QStringLiteral("web1");
    fields.others = {{QStringLiteral("web2"), QStringLiteral("10.0.0.2:6000"), QStringLiteral("3000"), QStringLiteral("/b.log")},
                     {QStringLiteral("web3"), QStringLiteral("ssh://u@h/x"), QStringLiteral("100"), QStringLiteral("/c.log")}};
    ASSERT_TRUE(ProfileFile::write(file, fields));
    // An older version reads the first service from the keys it knows.
    EXPECT_EQ(IniRead(file, QStringLiteral("main"), QStringLiteral("ip")), QStringLiteral("10.0.0.1"));
    ProfileFields back = ProfileFile::read(file);
    EXPECT_EQ(back.name, QStringLiteral("web1"));
    EXPECT_EQ(back.ip, QStringLiteral("10.0.0.1"));
    // An ASSERT and not an EXPECT, because the lines below index the list and would run past its
    // end if services were missing.
    ASSERT_EQ(back.others.size(), 2u);
    EXPECT_EQ(back.others[0].name, QStringLiteral("web2"));
    EXPECT_EQ(back.others[0].ip, QStringLiteral("10.0.0.2:6000"));
    EXPECT_EQ(back.others[0].numbytes, QStringLiteral("3000"));
    EXPECT_EQ(back.others[1].logpath, QStringLiteral("/c.log"));

    // Saved again with one service: the others do not come back.
    fields.others.clear();
    ASSERT_TRUE(ProfileFile::write(file, fields));
    back = ProfileFile::read(file);
    EXPECT_TRUE(back.others.empty());
    // With the section already there, the name is written and read even for a single service.
    EXPECT_EQ(back.name, QStringLiteral("web1"));

    // A profile of one service, as every earlier version wrote it: one service, no name.
    const QString old = path(QStringLiteral("old.hvp"));
    // There is no count here, so it reads as 0, and the name is not even looked up.
    writeAll(old, "[main]\nversion=1.0.20\nip=127.0.0.1\nnumbytes=2000\nlogpath=/l\nview=2\n");
    back = ProfileFile::read(old);
    EXPECT_EQ(back.ip, QStringLiteral("127.0.0.1"));
    EXPECT_TRUE(back.name.isEmpty());
    EXPECT_TRUE(back.others.empty());
    EXPECT_TRUE(m_notices.isEmpty());
}
