// Format strings and the lines read through them, on any bytes: the first line of the input is a
// format (a built-in name, an Apache or nginx string, a W3C "#Fields:" line), the rest is a log.
// No crash, no hang, every field a piece of its line or of the decoded text; detection runs too.
#include "client/log/DetectLogFormat.h"
#include "client/log/LogFormat.h"

#include <cstdint>
#include <cstdlib>

namespace {

bool inside(QByteArrayView field, QByteArrayView line, const QByteArray& owned)
{
    auto within = [&](const char* from, qsizetype size) {
        return field.data() >= from && field.data() + field.size() <= from + size;
    };
    return field.isEmpty() || within(line.data(), line.size()) || within(owned.constData(), owned.size());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArrayView input(reinterpret_cast<const char*>(data), qsizetype(size));
    const qsizetype firstEnd = input.indexOf('\n');
    const QByteArrayView formatText = firstEnd < 0 ? input : input.first(firstEnd);
    const QByteArrayView log = firstEnd < 0 ? QByteArrayView() : input.sliced(firstEnd + 1);

    QString error;
    LogFormatPtr format = LogFormat::fromText(QString::fromUtf8(formatText), &error);
    if (!format && error.isEmpty())
        std::abort();   // a refusal always says why
    if (format && format->needsColumns())
        format = format->withColumnsFrom(log);
    const LogFormatPtr detected = DetectLogFormat(log, 50).format;
    for (const QByteArrayView line : log.toByteArray().split('\n')) {
        for (const LogFormatPtr& f : {format, detected}) {
            if (!f)
                continue;
            const LogLineFields fields = f->locateAll(line);
            for (QByteArrayView v : {fields.path, fields.sizeField, fields.host, fields.agent, fields.method,
                                     fields.time, fields.status, fields.referrer, fields.user, fields.protocol,
                                     fields.site})
                if (!inside(v, line, fields.owned))
                    std::abort();
            f->explains(line);
        }
    }
    return 0;
}
