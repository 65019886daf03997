/*
 * Stores a connection profile as single INI keys through modINI and reads it back. write() puts
 * the first service in "main", spreads a long log format over numbered keys and puts further
 * services in "servicios"; read() joins the pieces and rebuilds the list. Each key is saved by its
 * own rewrite of the file, so a failure midway leaves the keys saved before it. Both directions
 * must agree on the key names, on the numbering and on the empty piece that ends a format.
 */
#include "client/settings/ProfileFile.h"

#include "client/settings/modINI.h"
#include "protocol/Protocol.h"

#include <QFileInfo>

#include <algorithm>

namespace ProfileFile {

namespace {
const QString kSection = QStringLiteral("main");
const QString kServices = QStringLiteral("servicios");

QString numbered(const char* key, int number)
{
    return QLatin1String(key) + QString::number(number);
}
// IniRead cuts a value at 254 bytes, so a piece must stay within that or its tail would be lost on
// reading.
constexpr qsizetype kPieceBytes = 250;   // below a value's 254 bytes

QString formatKey(int piece)
{
    return piece == 1 ? QStringLiteral("logformat") : QStringLiteral("logformat%1").arg(piece);
}

// A long text in pieces a value can hold: cut between UTF-8 sequences and never beside a blank (the
// reader drops blanks around a value).
QStringList pieces(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    QStringList out;
    qsizetype from = 0;
    while (from < bytes.size()) {
        qsizetype end = std::min(bytes.size(), from + kPieceBytes);
        // The end of the text is a good cut. bytes[at - 1] is in range because the loop below
        // calls this only while end > from + 1.
        auto badCut = [&](qsizetype at) {
            return at < bytes.size()
                && ((static_cast<unsigned char>(bytes[at]) & 0xC0) == 0x80 || bytes[at] == ' ' || bytes[at - 1] == ' ');
        };
        // Moves the cut back until it touches no blank and splits no character. With a single
        // blank at offset 249 of plain text, 250 and 249 are refused and the cut falls at 248.
        // Stopping at from + 1 makes every piece at least one byte long, so the outer loop ends.
        while (end > from + 1 && badCut(end))
            --end;
        out << QString::fromUtf8(bytes.mid(from, end - from));
        from = end;
    }
    return out;
}
}

bool write(const QString& file, const ProfileFields& fields, const QDateTime& now, const QLocale& locale)
{
    const std::pair<const char*, QString> keys[] = {
        {"version", QString::fromLatin1(protocol::versionText())},
        {"time", locale.toString(now.time(), QLocale::LongFormat)},
        {"date", locale.toString(now.date(), QLocale::ShortFormat)},
        {"ip", fields.ip},
        {"numbytes", fields.numbytes},
        {"logpath", fields.logpath},
        {"view", QString::number(fields.view)},
    };
    // The write stands left of "&& ok" in each line below, so it runs even after an earlier one
    // failed, and ok keeps the failure.
    bool ok = true;
    for (const auto& [key, value] : keys)
        ok = modINI::IniWrite(file, kSection, QString::fromLatin1(key), value) && ok;
    const QStringList format = pieces(fields.logformat);
    for (int i = 0; i < format.size(); ++i)
        ok = modINI::IniWrite(file, kSection, formatKey(i + 1), format.at(i)) && ok;
    // An empty piece ends the text, so a longer one saved before does not go on (written only over
    // one: a profile of a detected format holds no format key).
    const QString end = formatKey(int(format.size()) + 1);
    // After a format of three pieces is replaced by one piece, only "logformat2" is emptied;
    // "logformat3" stays in the file, but read() stops before it.
    if (!modINI::IniRead(file, kSection, end).isEmpty())
        ok = modINI::IniWrite(file, kSection, end, QString()) && ok;
    // A file that once had a count goes on to the section's writes even with one service, so the
    // old count cannot bring the others back.
    const bool hadServices = !modINI::IniRead(file, kServices, QStringLiteral("count")).isEmpty();
    if (fields.others.empty() && !hadServices)
        return ok;
    ok = modINI::IniWrite(file, kServices, QStringLiteral("count"), QString::number(fields.others.size() + 1)) && ok;
    ok = modINI::IniWrite(file, kServices, numbered("name", 1), fields.name) && ok;
    for (std::size_t i = 0; i < fields.others.size(); ++i) {
        const ProfileService& service = fields.others[i];
        // Number 1 is the first service, whose address is in "main", so others[0] is stored under
        // 2.
        const int number = int(i) + 2;
        ok = modINI::IniWrite(file, kServices, numbered("name", number), service.name) && ok;
        ok = modINI::IniWrite(file, kServices, numbered("ip", number), service.ip) && ok;
        ok = modINI::IniWrite(file, kServices, numbered("numbytes", number), service.numbytes) && ok;
        ok = modINI::IniWrite(file, kServices, numbered("logpath", number), service.logpath) && ok;
    }
    return ok;
}

ProfileFields read(const QString& file)
{
    ProfileFields fields;
    fields.ip = modINI::IniRead(file, kSection, QStringLiteral("ip"));
    fields.numbytes = modINI::IniRead(file, kSection, QStringLiteral("numbytes"));
    fields.logpath = modINI::IniRead(file, kSection, QStringLiteral("logpath"));
    fields.view = viewFromText(modINI::IniRead(file, kSection, QStringLiteral("view")));
    // A missing file has said so four times already, and has no format.
    if (QFileInfo(file).isFile()) {
        // Stops at the first missing or empty key, so pieces after a gap are not read.
        for (int piece = 1;; ++piece) {
            const QString text = modINI::IniRead(file, kSection, formatKey(piece));
            if (text.isEmpty())
                break;
            fields.logformat += text;
        }
        // A hand-written count is held to what a window can follow.
        const int count = std::clamp(modINI::IniRead(file, kServices, QStringLiteral("count")).toInt(), 0, 255);
        // toInt() gives 0 for a missing or non-numeric count, which leaves the name and the
        // further services empty.
        if (count > 0)
            fields.name = modINI::IniRead(file, kServices, numbered("name", 1));
        // A number whose keys are missing still adds a service with empty fields, so the list
        // keeps count - 1 entries.
        for (int number = 2; number <= count; ++number) {
            fields.others.push_back({modINI::IniRead(file, kServices, numbered("name", number)),
                                     modINI::IniRead(file, kServices, numbered("ip", number)),
                                     modINI::IniRead(file, kServices, numbered("numbytes", number)),
                                     modINI::IniRead(file, kServices, numbered("logpath", number))});
        }
    }
    return fields;
}

int viewFromText(const QString& text)
{
    // Compared as text, not parsed as a number: "02" selects tab 1.
    if (text == QLatin1String("2"))
        return 2;
    if (text == QLatin1String("3"))
        return 3;
    if (text == QLatin1String("4"))
        return 4;
    return 1;
}

} // namespace ProfileFile
