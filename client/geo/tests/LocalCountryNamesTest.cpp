// Spanish country names from the iso-codes list and a gettext catalogue: a small catalogue written
// here (both byte orders), missing and broken files, and the system's package when it is installed.
#include "client/geo/CountryTable.h"
#include "client/geo/LocalCountryNames.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

// A .mo file holding these pairs (gettext's layout: header, original table, translation table, texts).
QByteArray catalogue(const std::vector<std::pair<QByteArray, QByteArray>>& pairs, bool little)
{
    const quint32 n = quint32(pairs.size());
    // The header is seven 4-byte words, and the table of originals follows it directly.
    const quint32 originals = 28;
    // Each table entry takes 8 bytes, a length and an offset. With four pairs the translations
    // start at 28 + 32 = 60 and the texts at 92.
    const quint32 translations = originals + 8 * n;
    quint32 text = translations + 8 * n;
    QByteArray texts;
    QByteArray out;
    auto put = [little](QByteArray& to, quint32 v) {
        char b[4];
        little ? qToLittleEndian(v, b) : qToBigEndian(v, b);
        to.append(b, 4);
    };
    QByteArray origTable, transTable;
    // The first pass stores the originals and the second the translations, both in one text block.
    // Entries keep the order of `pairs`; nothing sorts them.
    for (int side = 0; side < 2; ++side) {
        for (const auto& [o, t] : pairs) {
            const QByteArray& s = side == 0 ? o : t;
            put(side == 0 ? origTable : transTable, quint32(s.size()));
            // The offset counts from the start of the file and must be taken before the text is
            // appended. The stored length leaves out the closing zero byte.
            put(side == 0 ? origTable : transTable, text + quint32(texts.size()));
            texts += s + '\0';
        }
    }
    // gettext's magic number is written in the chosen byte order, which is how a reader tells the
    // two kinds of file apart.
    put(out, 0x950412deu);
    put(out, 0);
    put(out, n);
    put(out, originals);
    put(out, translations);
    // Size and offset of the optional hash table, both zero because there is none.
    put(out, 0);
    put(out, 0);
    return out + origTable + transTable + texts;
}

// Opening with WriteOnly truncates, so a file written twice holds only the newer bytes.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

const QByteArray kCodes = R"({"3166-1": [
  {"alpha_2": "ES", "name": "Spain"},
  {"alpha_2": "BO", "common_name": "Bolivia", "name": "Bolivia, Plurinational State of"},
  {"alpha_2": "FR", "name": "France"}
]})";

} // namespace

TEST(LocalCountryNames, ReadsTheCatalogueInEitherByteOrder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(writeFile(dir.filePath("codes.json"), kCodes));
    for (bool little : {true, false}) {
        ASSERT_TRUE(writeFile(dir.filePath("es.mo"),
                              catalogue({{"", "Content-Type: text/plain; charset=UTF-8\n"},
                                         {"Spain", "España"},
                                         {"Bolivia", "Bolivia"},
                                         {"ctx\x04Spain", "no"}},
                                        little)));
        const geo::LocalCountryNames names(dir.filePath("codes.json"), dir.filePath("es.mo"));
        EXPECT_EQ(names.name("ES"), QStringLiteral("España")) << little;
        EXPECT_EQ(names.name("es"), QStringLiteral("España"));
        EXPECT_EQ(names.name("BO"), QStringLiteral("Bolivia")) << "the everyday name first";
        EXPECT_EQ(names.name("FR"), QString()) << "not in the catalogue";
        // Only ES and BO count. The catalogue's header entry and the "Spain" entry with a context
        // prefix belong to no country.
        EXPECT_EQ(names.size(), 2);
    }
}

TEST(LocalCountryNames, MissingOrBrokenFilesGiveNoNames)
{
    QTemporaryDir dir;
    ASSERT_TRUE(writeFile(dir.filePath("codes.json"), kCodes));
    // Just the little-endian magic number: the file is recognised but ends before the rest of its
    // header.
    ASSERT_TRUE(writeFile(dir.filePath("short.mo"), "\xde\x12\x04\x95"));
    QByteArray lying = catalogue({{"Spain", "España"}}, true);
    // Byte 8 is the lowest byte of the entry count, which goes from 1 to 127; the header and
    // tables alone would then need 28 + 127 * 16 = 2060 bytes.
    lying[8] = '\x7f';   // claims far more entries than the file holds
    ASSERT_TRUE(writeFile(dir.filePath("lying.mo"), lying));
    // A valid catalogue, so the cases with a bad code list fail because of that list alone.
    ASSERT_TRUE(writeFile(dir.filePath("good.mo"), catalogue({{"Spain", "España"}}, true)));
    ASSERT_TRUE(writeFile(dir.filePath("broken.json"), "{\"3166-1\": ["));
    const std::pair<const char*, const char*> cases[] = {
        {"codes.json", "missing.mo"}, {"codes.json", "short.mo"}, {"codes.json", "lying.mo"},
        {"missing.json", "good.mo"},  {"broken.json", "good.mo"},
    };
    for (const auto& [codes, mo] : cases)
        EXPECT_EQ(geo::LocalCountryNames(dir.filePath(codes), dir.filePath(mo)).size(), 0) << codes << " " << mo;
}

// The window's names come from the system's iso-codes package (installed by the setup).
TEST(LocalCountryNames, SystemPackageNamesCountriesInSpanish)
{
    if (!QFile::exists(geo::LocalCountryNames::kCatalogue))
        GTEST_SKIP() << "iso-codes is not installed";
    const geo::LocalCountryNames names;
    EXPECT_GT(names.size(), 240);
    EXPECT_EQ(names.name("ES"), QStringLiteral("España"));
    EXPECT_EQ(names.name("DE"), QStringLiteral("Alemania"));
    int spain = 0;
    // Country numbers run from 1 to kCountryCount inclusive; Spain's is looked up by its code, so
    // the test does not depend on its place in the table.
    for (int n = 1; n <= geo::kCountryCount; ++n)
        if (geo::countryCode(n) == QLatin1String("ES"))
            spain = n;
    ASSERT_GT(spain, 0);
    EXPECT_EQ(geo::LocalCountryNames::shown(spain), QStringLiteral("España"));
}
