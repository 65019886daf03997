/*
 * Joins two files into a map from country code to Spanish name: the catalogue leads from English
 * to Spanish, the JSON list from code to English. If either cannot be read the map stays empty,
 * and shown() falls back to the English table.
 */
#include "client/geo/LocalCountryNames.h"

#include "client/geo/CountryTable.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtEndian>

namespace geo {

namespace {

// A gettext catalogue (.mo): a header, then two tables of (length, offset) pairs for the source
// and the translated strings. Entries with a context or plural forms are left out.
QHash<QString, QString> readCatalogue(const QByteArray& mo)
{
    QHash<QString, QString> out;
    if (mo.size() < 28)
        return out;
    const auto* bytes = reinterpret_cast<const uchar*>(mo.constData());
    const quint32 magic = qFromLittleEndian<quint32>(bytes);
    // The magic number, read as little-endian, tells the byte order of all later words; any other
    // value is not a catalogue.
    const bool little = magic == 0x950412deu;
    if (!little && magic != 0xde120495u)
        return out;
    auto word = [&](qsizetype at) -> qint64 {
        // Every read is bounds-checked here; -1 cannot be mistaken for data because real words are
        // unsigned 32-bit values.
        if (at < 0 || at + 4 > mo.size())
            return -1;
        return little ? qFromLittleEndian<quint32>(bytes + at) : qFromBigEndian<quint32>(bytes + at);
    };
    const qint64 count = word(8);
    const qint64 originals = word(12);
    const qint64 translations = word(16);
    // Each string needs an 8-byte table entry, so a larger count is damage; this also bounds the
    // loop below.
    if (count < 0 || originals < 0 || translations < 0 || count > mo.size() / 8)
        return out;
    auto string = [&](qint64 table, qint64 i, bool* ok) {
        // With a table at 28, string 2 has its length at 44 and its offset at 48.
        const qint64 length = word(qsizetype(table + 8 * i));
        const qint64 offset = word(qsizetype(table + 8 * i + 4));
        *ok = length >= 0 && offset >= 0 && offset + length <= mo.size();
        // No copy is made: the result points into mo and must not outlive it. The fromUtf8() calls
        // below make the lasting copies.
        return *ok ? QByteArray::fromRawData(mo.constData() + offset, qsizetype(length)) : QByteArray();
    };
    for (qint64 i = 0; i < count; ++i) {
        bool ok1 = false, ok2 = false;
        const QByteArray original = string(originals, i, &ok1);
        const QByteArray translated = string(translations, i, &ok2);
        // The empty source string holds the catalogue's own header, not a name.
        if (!ok1 || !ok2 || original.isEmpty() || translated.isEmpty() || original.contains('\0')
            || original.contains('\x04'))
            continue;
        out.insert(QString::fromUtf8(original), QString::fromUtf8(translated));
    }
    return out;
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

LocalCountryNames::LocalCountryNames(const QString& codesFile, const QString& catalogue)
{
    const QHash<QString, QString> spanish = readCatalogue(readAll(catalogue));
    if (spanish.isEmpty())
        return;
    const QJsonArray countries = QJsonDocument::fromJson(readAll(codesFile)).object().value(QLatin1String("3166-1")).toArray();
    for (const QJsonValue& entry : countries) {
        const QJsonObject o = entry.toObject();
        const QString code = o.value(QLatin1String("alpha_2")).toString();
        // The short everyday name where the list has one ("Bolivia"), else the name.
        QString translated;
        // The order of the keys is the preference; a common name without a translation still lets
        // the full name be tried.
        for (const char* key : {"common_name", "name"}) {
            const QString english = o.value(QLatin1String(key)).toString();
            if (!english.isEmpty() && spanish.contains(english)) {
                translated = spanish.value(english);
                break;
            }
        }
        if (!code.isEmpty() && !translated.isEmpty())
            m_names.insert(code, translated);
    }
}

QString LocalCountryNames::shown(int number)
{
    static const LocalCountryNames names;
    const QString local = names.name(countryCode(number));
    return local.isEmpty() ? countryName(number) : local;
}

} // namespace geo
