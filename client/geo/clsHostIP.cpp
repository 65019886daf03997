#include "client/geo/clsHostIP.h"

#include "client/geo/GeoFormat.h"

#include <QFile>
#include <QStringDecoder>

#include <algorithm>
#include <cstring>
#include <sys/stat.h>

namespace {

struct CountryEntry {
    const char* code;
    const char* name;
};

// Entry k is country number k of hostdat.xdb; the order and the duplicates (ZW, UNITED KINGDOM) are
// part of the data format and must not change.
constexpr CountryEntry kCountries[] = {
    {"AF", "AFGHANISTAN"}, // 1
    {"AL", "ALBANIA"}, // 2
    {"DZ", "ALGERIA"}, // 3
    {"AS", "AMERICAN SAMOA"}, // 4
    {"AD", "ANDORRA"}, // 5
    {"AO", "ANGOLA"}, // 6
    {"AI", "ANGUILLA"}, // 7
    {"AQ", "ANTARCTICA"}, // 8
    {"AG", "ANTIGUA AND BARBUDA"}, // 9
    {"AR", "ARGENTINA"}, // 10
    {"AM", "ARMENIA"}, // 11
    {"AW", "ARUBA"}, // 12
    {"AU", "AUSTRALIA"}, // 13
    {"AT", "AUSTRIA"}, // 14
    {"AZ", "AZERBAIJAN"}, // 15
    {"BS", "BAHAMAS"}, // 16
    {"BH", "BAHRAIN"}, // 17
    {"BD", "BANGLADESH"}, // 18
    {"BB", "BARBADOS"}, // 19
    {"BY", "BELARUS"}, // 20
    {"BE", "BELGIUM"}, // 21
    {"BZ", "BELIZE"}, // 22
    {"BJ", "BENIN"}, // 23
    {"BM", "BERMUDA"}, // 24
    {"BT", "BHUTAN"}, // 25
    {"BO", "BOLIVIA"}, // 26
    {"BA", "BOSNIA AND HERZEGOVINA"}, // 27
    {"BW", "BOTSWANA"}, // 28
    {"BV", "BOUVET ISLAND"}, // 29
    {"BR", "BRAZIL"}, // 30
    {"IO", "BRITISH INDIAN OCEAN TERRITORY"}, // 31
    {"BN", "BRUNEI DARUSSALAM"}, // 32
    {"BG", "BULGARIA"}, // 33
    {"BF", "BURKINA FASO"}, // 34
    {"BI", "BURUNDI"}, // 35
    {"KH", "CAMBODIA"}, // 36
    {"CM", "CAMEROON"}, // 37
    {"CA", "CANADA"}, // 38
    {"CV", "CAPE VERDE"}, // 39
    {"KY", "CAYMAN ISLANDS"}, // 40
    {"CF", "CENTRAL AFRICAN REPUBLIC"}, // 41
    {"TD", "CHAD"}, // 42
    {"CL", "CHILE"}, // 43
    {"CN", "CHINA"}, // 44
    {"CX", "CHRISTMAS ISLAND"}, // 45
    {"CC", "COCOS (KEELING) ISLANDS"}, // 46
    {"CO", "COLOMBIA"}, // 47
    {"KM", "COMOROS"}, // 48
    {"CG", "CONGO"}, // 49
    {"CD", "CONGO, THE DEMOCRATIC REPUBLIC OF THE"}, // 50
    {"CK", "COOK ISLANDS"}, // 51
    {"CR", "COSTA RICA"}, // 52
    {"CI", "COTE D`IVOIRE"}, // 53
    {"HR", "CROATIA"}, // 54
    {"CU", "CUBA"}, // 55
    {"CY", "CYPRUS"}, // 56
    {"CZ", "CZECH REPUBLIC"}, // 57
    {"DK", "DENMARK"}, // 58
    {"DJ", "DJIBOUTI"}, // 59
    {"DM", "DOMINICA"}, // 60
    {"DO", "DOMINICAN REPUBLIC"}, // 61
    {"EC", "ECUADOR"}, // 62
    {"EG", "EGYPT"}, // 63
    {"SV", "EL SALVADOR"}, // 64
    {"GQ", "EQUATORIAL GUINEA"}, // 65
    {"ER", "ERITREA"}, // 66
    {"EE", "ESTONIA"}, // 67
    {"ET", "ETHIOPIA"}, // 68
    {"FK", "FALKLAND ISLANDS"}, // 69
    {"FO", "FAROE ISLANDS"}, // 70
    {"FJ", "FIJI"}, // 71
    {"FI", "FINLAND"}, // 72
    {"FR", "FRANCE"}, // 73
    {"GF", "FRENCH GUIANA"}, // 74
    {"PF", "FRENCH POLYNESIA"}, // 75
    {"TF", "FRENCH SOUTHERN TERRITORIES"}, // 76
    {"GA", "GABON"}, // 77
    {"GM", "GAMBIA"}, // 78
    {"GE", "GEORGIA"}, // 79
    {"DE", "GERMANY"}, // 80
    {"GH", "GHANA"}, // 81
    {"GI", "GIBRALTAR"}, // 82
    {"GR", "GREECE"}, // 83
    {"GL", "GREENLAND"}, // 84
    {"GD", "GRENADA"}, // 85
    {"GP", "GUADELOUPE"}, // 86
    {"GU", "GUAM"}, // 87
    {"GT", "GUATEMALA"}, // 88
    {"GN", "GUINEA"}, // 89
    {"GW", "GUINEA-BISSAU"}, // 90
    {"GY", "GUYANA"}, // 91
    {"HT", "HAITI"}, // 92
    {"HM", "HEARD ISLAND AND MCDONALD ISLANDS"}, // 93
    {"VA", "HOLY SEE (VATICAN CITY STATE)"}, // 94
    {"HN", "HONDURAS"}, // 95
    {"HK", "HONG KONG"}, // 96
    {"HU", "HUNGARY"}, // 97
    {"IS", "ICELAND"}, // 98
    {"IN", "INDIA"}, // 99
    {"ID", "INDONESIA"}, // 100
    {"IR", "IRAN, ISLAMIC REPUBLIC OF"}, // 101
    {"IQ", "IRAQ"}, // 102
    {"IE", "IRELAND"}, // 103
    {"IL", "ISRAEL"}, // 104
    {"IT", "ITALY"}, // 105
    {"JM", "JAMAICA"}, // 106
    {"JP", "JAPAN"}, // 107
    {"JO", "JORDAN"}, // 108
    {"KZ", "KAZAKHSTAN"}, // 109
    {"KE", "KENYA"}, // 110
    {"KI", "KIRIBATI"}, // 111
    {"KP", "KOREA, DEMOCRATIC PEOPLE`S REPUBLIC OF"}, // 112
    {"KR", "KOREA, REPUBLIC OF"}, // 113
    {"KW", "KUWAIT"}, // 114
    {"KG", "KYRGYZSTAN"}, // 115
    {"LA", "LAO PEOPLE`S DEMOCRATIC REPUBLIC"}, // 116
    {"LV", "LATVIA"}, // 117
    {"LB", "LEBANON"}, // 118
    {"LS", "LESOTHO"}, // 119
    {"LR", "LIBERIA"}, // 120
    {"LY", "LIBYAN ARAB JAMAHIRIYA"}, // 121
    {"LI", "LIECHTENSTEIN"}, // 122
    {"LT", "LITHUANIA"}, // 123
    {"LU", "LUXEMBOURG"}, // 124
    {"MO", "MACAO"}, // 125
    {"MK", "MACEDONIA, THE FORMER YUGOSLAV REPUBLIC OF"}, // 126
    {"MG", "MADAGASCAR"}, // 127
    {"MW", "MALAWI"}, // 128
    {"MY", "MALAYSIA"}, // 129
    {"MV", "MALDIVES"}, // 130
    {"ML", "MALI"}, // 131
    {"MT", "MALTA"}, // 132
    {"MH", "MARSHALL ISLANDS"}, // 133
    {"MQ", "MARTINIQUE"}, // 134
    {"MR", "MAURITANIA"}, // 135
    {"MU", "MAURITIUS"}, // 136
    {"YT", "MAYOTTE"}, // 137
    {"MX", "MEXICO"}, // 138
    {"FM", "MICRONESIA, FEDERATED STATES OF"}, // 139
    {"MD", "MOLDOVA, REPUBLIC OF"}, // 140
    {"MC", "MONACO"}, // 141
    {"MN", "MONGOLIA"}, // 142
    {"MS", "MONTSERRAT"}, // 143
    {"MA", "MOROCCO"}, // 144
    {"MZ", "MOZAMBIQUE"}, // 145
    {"MM", "MYANMAR"}, // 146
    {"NA", "NAMIBIA"}, // 147
    {"NR", "NAURU"}, // 148
    {"NP", "NEPAL"}, // 149
    {"NL", "NETHERLANDS"}, // 150
    {"AN", "NETHERLANDS ANTILLES"}, // 151
    {"NC", "NEW CALEDONIA"}, // 152
    {"NZ", "NEW ZEALAND"}, // 153
    {"NI", "NICARAGUA"}, // 154
    {"NE", "NIGER"}, // 155
    {"NG", "NIGERIA"}, // 156
    {"NU", "NIUE"}, // 157
    {"NF", "NORFOLK ISLAND"}, // 158
    {"MP", "NORTHERN MARIANA ISLANDS"}, // 159
    {"NO", "NORWAY"}, // 160
    {"OM", "OMAN"}, // 161
    {"PK", "PAKISTAN"}, // 162
    {"PW", "PALAU"}, // 163
    {"PS", "PALESTINIAN TERRITORY, OCCUPIED"}, // 164
    {"PA", "PANAMA"}, // 165
    {"PG", "PAPUA NEW GUINEA"}, // 166
    {"PY", "PARAGUAY"}, // 167
    {"PE", "PERU"}, // 168
    {"PH", "PHILIPPINES"}, // 169
    {"PN", "PITCAIRN"}, // 170
    {"PL", "RZECZPOSPOLITA POLSKA"}, // 171
    {"PT", "PORTUGAL"}, // 172
    {"PR", "PUERTO RICO"}, // 173
    {"QA", "QATAR"}, // 174
    {"RE", "REUNION"}, // 175
    {"RO", "ROMANIA"}, // 176
    {"RU", "RUSSIAN FEDERATION"}, // 177
    {"RW", "RWANDA"}, // 178
    {"SH", "SAINT HELENA"}, // 179
    {"KN", "SAINT KITTS AND NEVIS"}, // 180
    {"LC", "SAINT LUCIA"}, // 181
    {"PM", "SAINT PIERRE AND MIQUELON"}, // 182
    {"VC", "SAINT VINCENT AND THE GRENADINES"}, // 183
    {"WS", "SAMOA"}, // 184
    {"SM", "SAN MARINO"}, // 185
    {"ST", "SAO TOME AND PRINCIPE"}, // 186
    {"SA", "SAUDI ARABIA"}, // 187
    {"SN", "SENEGAL"}, // 188
    {"CS", "SERBIA AND MONTENEGRO"}, // 189
    {"SC", "SEYCHELLES"}, // 190
    {"SL", "SIERRA LEONE"}, // 191
    {"SG", "SINGAPORE"}, // 192
    {"SK", "SLOVAKIA"}, // 193
    {"SI", "SLOVENIA"}, // 194
    {"SB", "SOLOMON ISLANDS"}, // 195
    {"SO", "SOMALIA"}, // 196
    {"ZA", "SOUTH AFRICA"}, // 197
    {"GS", "SOUTH GEORGIA AND THE SOUTH SANDWICH ISLANDS"}, // 198
    {"ES", "SPAIN"}, // 199
    {"LK", "SRI LANKA"}, // 200
    {"SD", "SUDAN"}, // 201
    {"SR", "SURINAME"}, // 202
    {"SJ", "SVALBARD AND JAN MAYEN"}, // 203
    {"SZ", "SWAZILAND"}, // 204
    {"SE", "SWEDEN"}, // 205
    {"CH", "SWITZERLAND"}, // 206
    {"SY", "SYRIAN ARAB REPUBLIC"}, // 207
    {"TW", "TAIWAN"}, // 208
    {"TJ", "TAJIKISTAN"}, // 209
    {"TZ", "TANZANIA, UNITED REPUBLIC OF"}, // 210
    {"TH", "THAILAND"}, // 211
    {"TL", "TIMOR-LESTE"}, // 212
    {"TG", "TOGO"}, // 213
    {"TK", "TOKELAU"}, // 214
    {"TO", "TONGA"}, // 215
    {"TT", "TRINIDAD AND TOBAGO"}, // 216
    {"TN", "TUNISIA"}, // 217
    {"TR", "TURKEY"}, // 218
    {"TM", "TURKMENISTAN"}, // 219
    {"TC", "TURKS AND CAICOS ISLANDS"}, // 220
    {"TV", "TUVALU"}, // 221
    {"UG", "UGANDA"}, // 222
    {"UA", "UKRAINE"}, // 223
    {"AE", "UNITED ARAB EMIRATES"}, // 224
    {"GB", "UNITED KINGDOM"}, // 225
    {"US", "UNITED STATES"}, // 226
    {"UM", "UNITED STATES MINOR OUTLYING ISLANDS"}, // 227
    {"UY", "URUGUAY"}, // 228
    {"UZ", "UZBEKISTAN"}, // 229
    {"VU", "VANUATU"}, // 230
    {"VE", "VENEZUELA"}, // 231
    {"VN", "VIET NAM"}, // 232
    {"VG", "VIRGIN ISLANDS, BRITISH"}, // 233
    {"VI", "VIRGIN ISLANDS, U.S."}, // 234
    {"WF", "WALLIS AND FUTUNA"}, // 235
    {"EH", "WESTERN SAHARA"}, // 236
    {"YE", "YEMEN"}, // 237
    {"ZM", "ZAMBIA"}, // 238
    {"ZW", "ZIMBABWE"}, // 239
    {"UK", "UNITED KINGDOM"}, // 240
    {"EU", "EUROPEAN UNION"}, // 241
    {"YU", "YUGOSLAVIA"}, // 242
    {"ZW", "ZIMBABWE"}, // 243
    {"AP", "ARIPO"}, // 244
    {"AC", "ASCENSION ISLAND"}, // 245
    {"GG", "GUERNSEY"}, // 246
    {"IM", "ISLE OF MAN"}, // 247
    {"JE", "JERSEY"}, // 248
    {"TP", "EAST TIMOR"}, // 249
};
constexpr int kCountryCount = int(std::size(kCountries));
static_assert(kCountryCount == 249);

QString fieldText(const char* data, std::size_t size)
{
    if (std::all_of(data, data + size, [](char ch) { return static_cast<unsigned char>(ch) < 0x80; }))
        return QString::fromLatin1(data, qsizetype(size));
    const QByteArray bytes(data, qsizetype(size));
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(bytes);
    return utf8.hasError() ? QString::fromLatin1(bytes) : text;
}

// The field without its blanks; trimming the bytes first gives the same text with one string less.
QString trimmedFieldText(const char* data, std::size_t size)
{
    std::size_t begin = 0;
    while (begin < size && data[begin] == ' ')
        ++begin;
    while (size > begin && data[size - 1] == ' ')
        --size;
    return fieldText(data + begin, size - begin);
}

} // namespace

void clsHostIP::setDataPath(const QString& path)
{
    m_dataPath = path;
    const QString folder = AddBackslash(path.trimmed());
    m_hostFile = path.trimmed().isEmpty() ? QByteArray() : QFile::encodeName(folder + geo::kHostFileName);
    m_cityFile = path.trimmed().isEmpty() ? QByteArray() : QFile::encodeName(folder + geo::kCityFileName);
}

namespace {

// Made once, so that a lookup hands out a shared string instead of building one.
struct CountryStrings {
    std::array<QString, kCountryCount> names;
    std::array<QString, kCountryCount> codes;
    CountryStrings()
    {
        for (int i = 0; i < kCountryCount; ++i) {
            names[std::size_t(i)] = QString::fromLatin1(kCountries[i].name);
            codes[std::size_t(i)] = QString::fromLatin1(kCountries[i].code);
        }
    }
};

const CountryStrings& countryStrings()
{
    static const CountryStrings strings;
    return strings;
}

} // namespace

QString clsHostIP::CountryName(qint16 cID) const
{
    return cID >= 1 && cID <= kCountryCount ? countryStrings().names[std::size_t(cID - 1)] : QString();
}

QString clsHostIP::CountryCode(qint16 cID) const
{
    return cID >= 1 && cID <= kCountryCount ? countryStrings().codes[std::size_t(cID - 1)] : QString();
}

qint16 clsHostIP::CountryCodesCount() const
{
    return qint16(kCountryCount);
}

QString clsHostIP::AddBackslash(const QString& path)
{
    return path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
}

bool clsHostIP::FileExists(const QString& path)
{
    const QString trimmed = path.trimmed();
    if (trimmed.isEmpty())
        return false;
    struct stat st;
    return ::stat(QFile::encodeName(trimmed).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

bool clsHostIP::Available() const
{
    const QString folder = AddBackslash(m_dataPath);
    return FileExists(folder + geo::kHostFileName) && FileExists(folder + geo::kCityFileName);
}

std::optional<std::array<std::uint8_t, 3>> clsHostIP::parseAddress(const QString& address)
{
    std::array<std::uint8_t, 3> octets{};
    int part = 0;
    const QChar* p = address.constData();
    const QChar* const end = p + address.size();
    while (true) {
        // One part: blanks, an optional sign, digits, blanks; its value 0 to 255.
        while (p < end && *p == QLatin1Char(' '))
            ++p;
        bool negative = false;
        if (p < end && (*p == QLatin1Char('+') || *p == QLatin1Char('-'))) {
            negative = *p == QLatin1Char('-');
            ++p;
        }
        int value = 0;
        int digits = 0;
        while (p < end && p->unicode() >= '0' && p->unicode() <= '9') {
            value = std::min(value * 10 + (p->unicode() - '0'), 1000);
            ++digits;
            ++p;
        }
        while (p < end && *p == QLatin1Char(' '))
            ++p;
        if (digits == 0 || value > 255 || (negative && value != 0))
            return std::nullopt;
        if (part < 3)
            octets[std::size_t(part)] = std::uint8_t(value);
        ++part;
        if (p == end)
            break;
        if (*p != QLatin1Char('.') || part == 4)
            return std::nullopt;
        ++p;
    }
    if (part != 4)
        return std::nullopt;
    return octets;
}

bool clsHostIP::CheckAddr(const QString& sAddr)
{
    return parseAddress(sAddr).has_value();
}

void clsHostIP::setAddress(const QString& address)
{
    m_address = address;
    m_addressOctets = parseAddress(address);
}

void clsHostIP::setRecheckInterval(std::chrono::microseconds interval)
{
    m_hostMap.setRecheckInterval(interval);
    m_cityMap.setRecheckInterval(interval);
}

std::optional<clsHostIP::HostEntry> clsHostIP::ReadHostRecord(std::uint8_t a, std::uint8_t b, std::uint8_t c) const
{
    const std::size_t offset = std::size_t(geo::hostRecordNumber(a, b, c)) * geo::kHostRecordSize;
    geo::HostRecord record;
    if (!m_hostMap.read(m_hostFile, offset, &record, sizeof record))
        return std::nullopt;   // missing or short file: no record
    return HostEntry{record.country, geo::cityNumberOf(record)};
}

// The city record, or nothing for numbers outside 1..32767 and records past the file's end.
std::optional<geo::CityRecord> clsHostIP::cityRecordFor(const QString& address) const
{
    const auto octets = &address == &m_address ? m_addressOctets : parseAddress(address);
    if (!octets)
        return std::nullopt;
    const auto entry = ReadHostRecord((*octets)[0], (*octets)[1], (*octets)[2]);
    return entry ? cityRecordAt(entry->city) : std::nullopt;
}

std::optional<geo::CityRecord> clsHostIP::cityRecordAt(int k) const
{
    if (k < 1 || k > geo::kMaxCityNumber)
        return std::nullopt;
    geo::CityRecord record;
    if (!m_cityMap.read(m_cityFile, std::size_t(k - 1) * geo::kCityRecordSize, &record, sizeof record))
        return std::nullopt;
    return record;
}

std::optional<CityInfo> clsHostIP::ReadCityRecord(int k) const
{
    const auto record = cityRecordAt(k);
    if (!record)
        return std::nullopt;
    CityInfo info;
    info.City = fieldText(record->city, sizeof record->city);
    info.State = fieldText(record->state, sizeof record->state);
    info.Latitude = geo::decodeCoordinate(geo::decodeBase128(record->latitude));
    info.Longitude = geo::decodeCoordinate(geo::decodeBase128(record->longitude));
    return info;
}

std::optional<clsHostIP::HostEntry> clsHostIP::hostEntryFor(const QString& address) const
{
    const auto octets = &address == &m_address ? m_addressOctets : parseAddress(address);
    if (!octets)
        return std::nullopt;
    return ReadHostRecord((*octets)[0], (*octets)[1], (*octets)[2]);
}

int clsHostIP::CityNumber(const QString& address) const
{
    const auto entry = hostEntryFor(address);
    return entry ? entry->city : -1;
}

CityInfo clsHostIP::CityInfoFor(const QString& address) const
{
    const int k = CityNumber(address);
    if (k > 0) {
        if (auto info = ReadCityRecord(k))
            return *info;
    }
    return {};
}

QString clsHostIP::Country() const
{
    const auto entry = hostEntryFor(m_address);
    return entry ? CountryName(qint16(entry->country)) : QString();
}

qint16 clsHostIP::CountryIndex() const
{
    const auto entry = hostEntryFor(m_address);
    return entry && entry->country != 0 ? qint16(entry->country) : qint16(-1);
}

// City and State decode only their own field, straight from the map.
QString clsHostIP::City() const
{
    const auto record = cityRecordFor(m_address);
    return record ? trimmedFieldText(record->city, sizeof record->city) : QString();
}

QString clsHostIP::State() const
{
    const auto record = cityRecordFor(m_address);
    return record ? trimmedFieldText(record->state, sizeof record->state) : QString();
}

double clsHostIP::Latitude() const
{
    return CityInfoFor(m_address).Latitude;
}

double clsHostIP::Longitude() const
{
    return CityInfoFor(m_address).Longitude;
}
