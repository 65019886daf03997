#include "client/settings/ProfileFile.h"

#include "client/settings/modINI.h"
#include "protocol/Protocol.h"

namespace ProfileFile {

namespace {
const QString kSection = QStringLiteral("main");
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
    bool ok = true;
    for (const auto& [key, value] : keys)
        ok = modINI::IniWrite(file, kSection, QString::fromLatin1(key), value) && ok;
    return ok;
}

ProfileFields read(const QString& file)
{
    ProfileFields fields;
    fields.ip = modINI::IniRead(file, kSection, QStringLiteral("ip"));
    fields.numbytes = modINI::IniRead(file, kSection, QStringLiteral("numbytes"));
    fields.logpath = modINI::IniRead(file, kSection, QStringLiteral("logpath"));
    fields.view = viewFromText(modINI::IniRead(file, kSection, QStringLiteral("view")));
    return fields;
}

int viewFromText(const QString& text)
{
    if (text == QLatin1String("2"))
        return 2;
    if (text == QLatin1String("3"))
        return 3;
    if (text == QLatin1String("4"))
        return 4;
    return 1;
}

} // namespace ProfileFile
