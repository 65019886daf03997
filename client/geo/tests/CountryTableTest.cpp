/*
 * Pins the country table, because the data files store bare entry numbers: moving or renaming an
 * entry would change what existing files mean. Selected entries are compared in plain text, then
 * the whole table through one code string and one digest, followed by its general form, its limits
 * and the access through clsHostIP.
 */
#include "client/geo/CountryTable.h"
#include "client/geo/clsHostIP.h"

#include <QCryptographicHash>

#include <gtest/gtest.h>

namespace {

struct EntryCase {
    int number;
    const char* code;
    const char* name;
};

// Codes and names are not unique: ZW stands at 239 and 243, and UNITED KINGDOM at 225 and 240
// under different codes. A search by code therefore cannot stand in for the number.
const EntryCase kEntries[] = {
    {1, "AF", "AFGHANISTAN"},
    {53, "CI", "COTE D`IVOIRE"},
    {112, "KP", "KOREA, DEMOCRATIC PEOPLE`S REPUBLIC OF"},
    {116, "LA", "LAO PEOPLE`S DEMOCRATIC REPUBLIC"},
    {170, "PN", "PITCAIRN"},
    {171, "PL", "RZECZPOSPOLITA POLSKA"},
    {172, "PT", "PORTUGAL"},
    {198, "GS", "SOUTH GEORGIA AND THE SOUTH SANDWICH ISLANDS"},
    {225, "GB", "UNITED KINGDOM"},
    {239, "ZW", "ZIMBABWE"},
    {240, "UK", "UNITED KINGDOM"},
    {241, "EU", "EUROPEAN UNION"},
    {243, "ZW", "ZIMBABWE"},
    {249, "TP", "EAST TIMOR"},
};

TEST(CountryTable, EntriesKeepTheirNumbersCodesAndNames)
{
    EXPECT_EQ(geo::kCountryCount, 249);
    for (const EntryCase& e : kEntries) {
        SCOPED_TRACE(e.number);
        EXPECT_EQ(geo::countryCode(qint16(e.number)), QString::fromLatin1(e.code));
        EXPECT_EQ(geo::countryName(qint16(e.number)), QString::fromLatin1(e.name));
    }
}

// The stored country numbers mean these entries and nothing else: every code in order, and every name
// pinned by a digest of the names, one per line (a changed letter anywhere fails).
TEST(CountryTable, AllCodesAndNamesInEntryOrder)
{
    // Two letters per entry, so entry n starts at index 2 * (n - 1): entry 53, "CI", is at 104.
    const QString expectedCodes = QStringLiteral(
        "AFALDZASADAOAIAQAGARAMAWAUATAZBSBHBDBBBYBEBZBJBMBTBOBABWBVBRIOBNBGBFBIKHCMCACVKYCFTDCLCNCXCCCOKMCGCD"
        "CKCRCIHRCUCYCZDKDJDMDOECEGSVGQEREEETFKFOFJFIFRGFPFTFGAGMGEDEGHGIGRGLGDGPGUGTGNGWGYHTHMVAHNHKHUISINID"
        "IRIQIEILITJMJPJOKZKEKIKPKRKWKGLALVLBLSLRLYLILTLUMOMKMGMWMYMVMLMTMHMQMRMUYTMXFMMDMCMNMSMAMZMMNANRNPNL"
        "ANNCNZNINENGNUNFMPNOOMPKPWPSPAPGPYPEPHPNPLPTPRQARERORURWSHKNLCPMVCWSSMSTSASNCSSCSLSGSKSISBSOZAGSESLK"
        "SDSRSJSZSECHSYTWTJTZTHTLTGTKTOTTTNTRTMTCTVUGUAAEGBUSUMUYUZVUVEVNVGVIWFEHYEZMZWUKEUYUZWAPACGGIMJETP");
    QString codes;
    QByteArray names;
    for (int i = 1; i <= geo::kCountryCount; ++i) {
        codes += geo::countryCode(i);
        // The line break marks where a name ends; without it a letter moved from one name to the
        // next would leave the digest unchanged.
        names += geo::countryName(i).toLatin1() + '\n';
    }
    EXPECT_EQ(codes.toStdString(), expectedCodes.toStdString());
    // A digest cannot show which name differs, so a failure prints the whole list.
    EXPECT_EQ(QCryptographicHash::hash(names, QCryptographicHash::Sha256).toHex().toStdString(),
              "cd55568ac03ae5c1d76486df39df387b0aad2ef3256b327cd1d1a08ae460429c")
        << names.toStdString();
}

TEST(CountryTable, EveryEntryHasTwoUpperCaseLettersAndAnUpperCaseName)
{
    for (int i = 1; i <= geo::kCountryCount; ++i) {
        const QString code = geo::countryCode(i);
        // ASSERT rather than EXPECT: it leaves the test on a wrong length, before at(1) could read
        // past the end of a shorter code.
        ASSERT_EQ(code.size(), 2) << i;
        EXPECT_TRUE(code.at(0).isUpper() && code.at(1).isUpper()) << i;
        EXPECT_FALSE(geo::countryName(i).isEmpty()) << i;
        EXPECT_EQ(geo::countryName(i), geo::countryName(i).toUpper()) << i;
    }
    // Entries 1 to 239 are sorted by name, apart from the native Polish name at 171.
    for (int i = 2; i <= 239; ++i) {
        // Each round compares entry i - 1 with entry i, so entry 171 takes part in rounds 171 and
        // 172.
        if (i == 171 || i == 172)
            continue;
        EXPECT_LT(geo::countryName(i - 1), geo::countryName(i)) << i;
    }
}

TEST(CountryTable, NumbersOutsideTheTableGiveEmptyTexts)
{
    // 0 and 250 lie just outside the table, 255 is the largest number a one-byte country field can
    // hold, and 32767 the largest qint16.
    for (qint16 n : {qint16(0), qint16(-1), qint16(250), qint16(255), qint16(32767)}) {
        EXPECT_EQ(geo::countryName(n), QString()) << n;
        EXPECT_EQ(geo::countryCode(n), QString()) << n;
        EXPECT_EQ(geo::countryEntry(n), nullptr) << n;
    }
}

// The lookup object answers from the same table, inside and outside its range.
TEST(CountryTable, LookupObjectReadsTheTable)
{
    // No data path or address is set: the table methods work without the data files.
    const clsHostIP lookup;
    EXPECT_EQ(lookup.CountryCodesCount(), geo::kCountryCount);
    for (qint16 n : {qint16(0), qint16(1), qint16(171), qint16(249), qint16(250)}) {
        EXPECT_EQ(lookup.CountryName(n), geo::countryName(n)) << n;
        EXPECT_EQ(lookup.CountryCode(n), geo::countryCode(n)) << n;
    }
    EXPECT_EQ(lookup.CountryName(171), QStringLiteral("RZECZPOSPOLITA POLSKA"));
    // STREQ compares the characters; EXPECT_EQ on two char pointers would compare addresses.
    EXPECT_STREQ(geo::countryEntry(171)->code, "PL");
}

} // namespace
