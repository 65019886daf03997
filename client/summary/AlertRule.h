// An alert rule as the user writes it and the profile keeps it (section "alertas" of a *.hvp file):
// 5xx answers per minute above N, a path that holds a text, a visitor above N requests per minute, or
// a first visit from a country not seen before. Optionally a command to run when it fires. Pure.
#pragma once

#include <QString>

#include <vector>

struct AlertRule {
    enum class Kind { ServerErrors, PathMatch, VisitorRate, NewCountry };

    Kind kind = Kind::ServerErrors;
    QString name;
    qint64 threshold = 10;   // ServerErrors, VisitorRate: fires above this many per minute
    QString text;            // PathMatch: found anywhere in the path, letters of any case
    QString command;         // program and arguments split at blanks ("..." keeps blanks), run without a shell

    bool operator==(const AlertRule&) const = default;

    // The word the profile keeps ("5xx", "ruta", "visitante", "pais") and the Spanish description.
    static QString kindWord(Kind kind);
    static bool kindFromWord(const QString& word, Kind* kind);
    static QString kindText(Kind kind);
    // What the rule watches, in one Spanish sentence ("Más de 10 respuestas 5xx por minuto").
    QString description() const;
};

namespace AlertProfile {

// The rules of a profile; a profile without the section has none. Rules the file spells wrongly
// (an unknown kind, a threshold that is no number) are left out and named in `problems`.
std::vector<AlertRule> read(const QString& file, QStringList* problems = nullptr);
// Writes the rules into the profile, keeping its other sections; false when a write failed.
bool write(const QString& file, const std::vector<AlertRule>& rules);

} // namespace AlertProfile
