// The INI reader and writer on any file content: reading never crashes, and a value written is read
// back as written (trimmed, line breaks as blanks, cut at the length limit) with other keys untouched.
#include "client/settings/modINI.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir dir;
    static const bool quiet = (modINI::setFileNotFoundNotice([](const QString&, const QString&) {}), true);
    (void)quiet;
    const QString path = dir.filePath(QStringLiteral("fuzz.ini"));
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        f.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    // Names taken from the content itself reach its sections and keys.
    const QByteArray content(reinterpret_cast<const char*>(data), qsizetype(size));
    const QList<QByteArray> lines = content.split('\n');
    const QString section = lines.isEmpty() ? QString() : QString::fromUtf8(lines.first()).remove('[').remove(']');
    modINI::IniRead(path, section, QStringLiteral("numbytes"));
    modINI::IniRead(path, QStringLiteral("options"), section);
    const QString other = modINI::IniRead(path, QStringLiteral("profile"), QStringLiteral("ip"));

    const QString value = QStringLiteral("  /var/log/a b.log  ");
    if (!modINI::IniWrite(path, QStringLiteral("fuzz"), QStringLiteral("written"), value))
        return 0;
    if (modINI::IniRead(path, QStringLiteral("fuzz"), QStringLiteral("written")) != value.trimmed())
        std::abort();
    if (modINI::IniRead(path, QStringLiteral("profile"), QStringLiteral("ip")) != other)
        std::abort();
    return 0;
}
