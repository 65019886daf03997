// The JSON log readers on any bytes: no crash, every field a piece of the line or of the decoded
// text, and whatever the reader takes as an object, Qt's JSON reader takes too, with the same values.
#include "client/log/JsonFields.h"
#include "client/log/LogFormat.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cstdint>
#include <iterator>
#include <cstdlib>

namespace {

bool inside(QByteArrayView field, QByteArrayView line, const QByteArray& owned)
{
    auto within = [&](const char* from, qsizetype size) {
        return field.data() >= from && field.data() + field.size() <= from + size;
    };
    return field.isEmpty() || within(line.data(), line.size()) || within(owned.constData(), owned.size());
}

void check(const LogFormat& format, QByteArrayView line)
{
    const LogLineFields f = format.locateAll(line);
    for (QByteArrayView v : {f.path, f.sizeField, f.host, f.agent, f.method, f.time, f.status, f.referrer, f.user,
                             f.protocol, f.site})
        if (!inside(v, line, f.owned))
            std::abort();
    format.explains(line);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArrayView line(reinterpret_cast<const char*>(data), qsizetype(size));
    for (const char* name : {"caddy", "nginx_json"})
        check(*LogFormat::builtIn(QString::fromLatin1(name)), line);

    static const JsonFields reader({{"a"}, {"b"}, {"c", "d"}});
    JsonFields::Values values;
    if (!reader.read(line, values) || !line.isValidUtf8())
        return 0;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(line.toByteArray(), &error);
    // A number beyond a double's range is JSON all the same; Qt alone refuses it.
    if (error.error == QJsonParseError::IllegalNumber)
        return 0;
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        std::abort();
    // Plain strings (no surrogate escapes, which UTF-8 cannot carry alone) read the same, at the top
    // and one object down; a string Qt reads is found.
    const QJsonObject top = doc.object();
    const QJsonValue expected[] = {top.value(QLatin1String("a")), top.value(QLatin1String("b")),
                                   top.value(QLatin1String("c")).toObject().value(QLatin1String("d"))};
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        if (!expected[i].isString() || line.contains("\\u"))
            continue;
        if (!values.found[i] || QString::fromUtf8(values.text[i]) != expected[i].toString())
            std::abort();
    }
    return 0;
}
