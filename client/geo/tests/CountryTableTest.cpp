#include "client/geo/clsHostIP.h"

#include <QCryptographicHash>

#include <gtest/gtest.h>

namespace {

struct EntryCase {
    int number;
    const char* code;
    const char* name;
};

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
    clsHostIP geo;
    EXPECT_EQ(geo.CountryCodesCount(), 249);
    for (const EntryCase& e : kEntries) {
        SCOPED_TRACE(e.number);
        EXPECT_EQ(geo.CountryCode(qint16(e.number)), QString::fromLatin1(e.code));
        EXPECT_EQ(geo.CountryName(qint16(e.number)), QString::fromLatin1(e.name));
    }
}

// The stored country numbers mean these entries and nothing else: every code in order, and every name
// pinned by a digest of the names, one per line (a changed letter anywhere fails).
TEST(CountryTable, AllCodesAndNamesInEntryOrder)
{
    const QString expectedCodes = QStringLiteral(
        "AFALDZASADAOAIAQAGARAMAWAUATAZBSBHBDBBBYBEBZBJBMBTBOBABWBVBRIOBNBGBFBIKHCMCACVKYCFTDCLCNCXCCCOKMCGCD"
        "CKCRCIHRCUCYCZDKDJDMDOECEGSVGQEREEETFKFOFJFIFRGFPFTFGAGMGEDEGHGIGRGLGDGPGUGTGNGWGYHTHMVAHNHKHUISINID"
        "IRIQIEILITJMJPJOKZKEKIKPKRKWKGLALVLBLSLRLYLILTLUMOMKMGMWMYMVMLMTMHMQMRMUYTMXFMMDMCMNMSMAMZMMNANRNPNL"
        "ANNCNZNINENGNUNFMPNOOMPKPWPSPAPGPYPEPHPNPLPTPRQARERORURWSHKNLCPMVCWSSMSTSASNCSSCSLSGSKSISBSOZAGSESLK"
        "SDSRSJSZSECHSYTWTJTZTHTLTGTKTOTTTNTRTMTCTVUGUAAEGBUSUMUYUZVUVEVNVGVIWFEHYEZMZWUKEUYUZWAPACGGIMJETP");
    clsHostIP geo;
    QString codes;
    QByteArray names;
    for (qint16 i = 1; i <= geo.CountryCodesCount(); ++i) {
        codes += geo.CountryCode(i);
        names += geo.CountryName(i).toLatin1() + '\n';
    }
    EXPECT_EQ(codes.toStdString(), expectedCodes.toStdString());
    EXPECT_EQ(QCryptographicHash::hash(names, QCryptographicHash::Sha256).toHex().toStdString(),
              "cd55568ac03ae5c1d76486df39df387b0aad2ef3256b327cd1d1a08ae460429c")
        << names.toStdString();
}

TEST(CountryTable, EveryEntryHasTwoUpperCaseLettersAndAnUpperCaseName)
{
    clsHostIP geo;
    for (qint16 i = 1; i <= geo.CountryCodesCount(); ++i) {
        const QString code = geo.CountryCode(i);
        ASSERT_EQ(code.size(), 2) << i;
        EXPECT_TRUE(code.at(0).isUpper() && code.at(1).isUpper()) << i;
        EXPECT_FALSE(geo.CountryName(i).isEmpty()) << i;
        EXPECT_EQ(geo.CountryName(i), geo.CountryName(i).toUpper()) << i;
    }
    // Entries 1 to 239 are sorted by name, apart from the native Polish name at 171.
    for (qint16 i = 2; i <= 239; ++i) {
        if (i == 171 || i == 172)
            continue;
        EXPECT_LT(geo.CountryName(i - 1), geo.CountryName(i)) << i;
    }
}

TEST(CountryTable, NumbersOutsideTheTableGiveEmptyTexts)
{
    clsHostIP geo;
    for (qint16 n : {qint16(0), qint16(-1), qint16(250), qint16(255), qint16(32767)}) {
        EXPECT_EQ(geo.CountryName(n), QString()) << n;
        EXPECT_EQ(geo.CountryCode(n), QString()) << n;
    }
}

} // namespace
