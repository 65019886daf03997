// Country names in Spanish for the window, from the system's iso-codes package (its ISO 3166-1 list
// and the Spanish catalogue of its translations), read once; the code table's English names where
// the package, the catalogue or a country is missing. Main thread.
#pragma once

#include <QHash>
#include <QString>

namespace geo {

class LocalCountryNames {
public:
    static inline const QString kCodesFile = QStringLiteral("/usr/share/iso-codes/json/iso_3166-1.json");
    static inline const QString kCatalogue = QStringLiteral("/usr/share/locale/es/LC_MESSAGES/iso_3166-1.mo");

    // Reads the two files; names stay empty when either is missing or unreadable.
    LocalCountryNames(const QString& codesFile = kCodesFile, const QString& catalogue = kCatalogue);

    // The Spanish name of the country with this two-letter code, or "" when not known.
    QString name(const QString& code) const { return m_names.value(code.toUpper()); }
    qsizetype size() const { return m_names.size(); }

    // The name to show for country number n of the data files: Spanish when known, else the table's.
    static QString shown(int number);

private:
    QHash<QString, QString> m_names;   // code -> name
};

} // namespace geo
