/*
 * Names the kinds of alert rule, describes rules in Spanish, and reads and writes them as numbered
 * keys of one INI section. The kKinds table serves both directions, so a kind stored by write()
 * comes back through kindFromWord() in read(). The key "reglas" holds the number of rules, which
 * are numbered from 1.
 */
#include "client/summary/AlertRule.h"

#include "client/settings/modINI.h"

#include <QFileInfo>
#include <QStringList>

using modINI::IniRead;
using modINI::IniWrite;

namespace {

const QString kSection = QStringLiteral("alertas");

struct KindInfo {
    AlertRule::Kind kind;
    const char* word;
    const char* text;
};

// The word is stored in profiles: changing one makes read() reject rules saved with the old word.
// The text is for display and is taken as UTF-8 because of its accents, while the words are plain
// ASCII.
const KindInfo kKinds[] = {
    {AlertRule::Kind::ServerErrors, "5xx", "Respuestas 5xx por minuto"},
    {AlertRule::Kind::PathMatch, "ruta", "Ruta que contiene un texto"},
    {AlertRule::Kind::VisitorRate, "visitante", "Peticiones de un visitante por minuto"},
    {AlertRule::Kind::NewCountry, "pais", "Primera visita desde un país nuevo"},
};

// Rule 3 and field "tipo" give "regla3.tipo".
QString key(int number, const char* field)
{
    return QStringLiteral("regla%1.%2").arg(number).arg(QLatin1String(field));
}

} // namespace

QString AlertRule::kindWord(Kind kind)
{
    for (const KindInfo& k : kKinds)
        if (k.kind == kind)
            return QString::fromLatin1(k.word);
    return {};
}

// Blanks around the word and the case of its letters do not matter. *kind is left as it was when
// no word matches.
bool AlertRule::kindFromWord(const QString& word, Kind* kind)
{
    for (const KindInfo& k : kKinds)
        if (word.trimmed().compare(QLatin1String(k.word), Qt::CaseInsensitive) == 0) {
            *kind = k.kind;
            return true;
        }
    return false;
}

QString AlertRule::kindText(Kind kind)
{
    for (const KindInfo& k : kKinds)
        if (k.kind == kind)
            return QString::fromUtf8(k.text);
    return {};
}

QString AlertRule::description() const
{
    switch (kind) {
    case Kind::ServerErrors:
        return QStringLiteral("Más de %1 respuestas 5xx por minuto").arg(threshold);
    case Kind::PathMatch:
        return QStringLiteral("Una ruta que contiene «%1»").arg(text);
    case Kind::VisitorRate:
        return QStringLiteral("Un visitante con más de %1 peticiones por minuto").arg(threshold);
    case Kind::NewCountry:
        return QStringLiteral("La primera visita desde un país nuevo");
    }
    return {};
}

namespace AlertProfile {

std::vector<AlertRule> read(const QString& file, QStringList* problems)
{
    std::vector<AlertRule> rules;
    if (!QFileInfo::exists(file))
        return rules;   // the profile's own read has said so already
    bool ok = false;
    const int count = IniRead(file, kSection, QStringLiteral("reglas")).trimmed().toInt(&ok);
    // A count that is no number means no rules and is not reported as a problem. With zero or less
    // the loop below does not run.
    if (!ok)
        return rules;
    for (int i = 1; i <= count; ++i) {
        AlertRule rule;
        if (!AlertRule::kindFromWord(IniRead(file, kSection, key(i, "tipo")), &rule.kind)) {
            // Problems give the rule's number in the file; its neighbours' places in the result
            // shift once a rule is left out.
            if (problems)
                *problems << QStringLiteral("regla %1: tipo desconocido").arg(i);
            continue;
        }
        rule.name = IniRead(file, kSection, key(i, "nombre"));
        rule.text = IniRead(file, kSection, key(i, "texto"));
        rule.command = IniRead(file, kSection, key(i, "orden"));
        const QString threshold = IniRead(file, kSection, key(i, "umbral")).trimmed();
        // An empty threshold keeps the default of 10. One that is given must be a whole number of
        // 0 or more, even for kinds that do not use it.
        if (!threshold.isEmpty()) {
            rule.threshold = threshold.toLongLong(&ok);
            if (!ok || rule.threshold < 0) {
                if (problems)
                    *problems << QStringLiteral("regla %1: umbral «%2» no es un número").arg(i).arg(threshold);
                continue;
            }
        }
        // Comes after text and threshold because description() quotes them. write() then stores
        // this sentence as an ordinary name, so a later read() does not build it anew from a
        // changed threshold.
        if (rule.name.isEmpty())
            rule.name = rule.description();
        rules.push_back(rule);
    }
    return rules;
}

bool write(const QString& file, const std::vector<AlertRule>& rules)
{
    // A profile that never had rules stays as it was.
    if (rules.empty() && (!QFileInfo::exists(file) || IniRead(file, kSection, QStringLiteral("reglas")).isEmpty()))
        return true;
    // The count decides how far read() goes, so keys left by a longer earlier list are not read.
    // An empty list writes 0 over the old count, so removed rules do not come back.
    bool ok = IniWrite(file, kSection, QStringLiteral("reglas"), QString::number(rules.size()));
    int i = 0;
    for (const AlertRule& rule : rules) {
        ++i;
        // The call stands before "&& ok" so that one failed write does not keep the later ones
        // from being tried.
        ok = IniWrite(file, kSection, key(i, "tipo"), AlertRule::kindWord(rule.kind)) && ok;
        ok = IniWrite(file, kSection, key(i, "nombre"), rule.name) && ok;
        ok = IniWrite(file, kSection, key(i, "umbral"), QString::number(rule.threshold)) && ok;
        ok = IniWrite(file, kSection, key(i, "texto"), rule.text) && ok;
        ok = IniWrite(file, kSection, key(i, "orden"), rule.command) && ok;
    }
    return ok;
}

} // namespace AlertProfile
