/*
 * Turns a format's name or a format string into a LogFormat, and uses that to cut log lines into
 * fields. fromText() tries the built-in names first, then a #Fields: line, an nginx string and an
 * Apache one. read() hands a line to the template, JSON or W3C reader according to the kind.
 * explains() asks it for a strict reading, while locate() reads loosely and shows a line that
 * cannot be read whole, as its path. Combined lines take a separate way through locate(), and
 * locateAll() adds the fields that way leaves out.
 */
#include "client/log/LogFormat.h"

#include <QHash>

namespace {

// Each name must be unique, since builtIn() keys its hash by it. The name "caddy" also picks the
// JSON layout there: any other JSON row gets the nginx one.
struct BuiltIn {
    const char* name;
    const char* title;
    LogFormat::Kind kind;
    const char* format;   // Apache or nginx syntax; empty for the JSON and W3C ones
};

// In the order detection prefers them when two explain as many lines.
constexpr BuiltIn kBuiltIns[] = {
    {"combined", "Combinado (Apache, nginx)", LogFormat::Kind::Combined,
     R"(%h %l %u %t "%r" %>s %b "%{Referer}i" "%{User-Agent}i")"},
    {"common", "Común (CLF)", LogFormat::Kind::Template, R"(%h %l %u %t "%r" %>s %b)"},
    {"vhost_combined", "Apache vhost_combined", LogFormat::Kind::Template,
     R"(%v:%p %h %l %u %t "%r" %>s %O "%{Referer}i" "%{User-Agent}i")"},
    {"nginx_main", "nginx main", LogFormat::Kind::Template,
     R"($remote_addr - $remote_user [$time_local] "$request" $status $body_bytes_sent "$http_referer" "$http_user_agent" "$http_x_forwarded_for")"},
    {"traefik", "Traefik CLF", LogFormat::Kind::Template,
     R"(%h - %u %t "%r" %>s %b "%{Referer}i" "%{User-Agent}i" %k "%{router}e" "%{server}e" %Dms)"},
    {"lighttpd", "lighttpd", LogFormat::Kind::Template, R"(%h %V %u %t "%r" %>s %b "%{Referer}i" "%{User-Agent}i")"},
    {"caddy", "Caddy JSON", LogFormat::Kind::Json, ""},
    {"nginx_json", "nginx JSON", LogFormat::Kind::Json, ""},
    {"w3c", "W3C extendido (IIS)", LogFormat::Kind::W3c, ""},
};

using Paths = std::vector<std::vector<QByteArray>>;

// The two lists run in step: JsonFields reports values by path index, and readJson() takes the
// role at the same index. Adding through add() keeps them aligned.
struct JsonLayout {
    Paths paths;
    std::vector<LogRole> roles;
    void add(LogRole role, std::vector<QByteArray> path)
    {
        paths.push_back(std::move(path));
        roles.push_back(role);
    }
};

// The order is a priority, because readJson() keeps the first path found for a role: remote_ip
// gives the host only when client_ip is absent or null.
JsonLayout caddyLayout()
{
    JsonLayout l;
    l.add(LogRole::Host, {"request", "client_ip"});
    l.add(LogRole::Host, {"request", "remote_ip"});
    l.add(LogRole::Method, {"request", "method"});
    l.add(LogRole::Path, {"request", "uri"});
    l.add(LogRole::Protocol, {"request", "proto"});
    l.add(LogRole::Site, {"request", "host"});
    l.add(LogRole::Agent, {"request", "headers", "User-Agent"});
    l.add(LogRole::Referrer, {"request", "headers", "Referer"});
    l.add(LogRole::Status, {"status"});
    l.add(LogRole::Size, {"size"});
    l.add(LogRole::Time, {"ts"});
    l.add(LogRole::User, {"user_id"});
    return l;
}

JsonLayout nginxJsonLayout()
{
    JsonLayout l;
    // The keys are expected to be the nginx variables' own names, so the variable's role is the
    // key's role. Where two names share a role, the one listed earlier wins.
    for (const char* name : {"remote_addr", "remote_user", "time_iso8601", "time_local", "msec", "request",
                             "request_method", "request_uri", "uri", "server_protocol", "status", "body_bytes_sent",
                             "bytes_sent", "http_referer", "http_user_agent", "host", "server_name", "http_host"})
        l.add(NginxVariableRole(name), {QByteArray(name)});
    return l;
}

// The key paths of a JSON log_format ('{"ip":"$remote_addr","req":{"uri":"$request_uri"}}'): each
// key whose value names a variable of ours, with the keys of the objects around it.
JsonLayout jsonTemplateLayout(QByteArrayView format)
{
    JsonLayout l;
    // Keys of the objects open around the current position; a variable's path is this stack plus
    // its own key.
    std::vector<QByteArray> stack;
    QByteArray key;
    qsizetype i = 0;
    while (i < format.size()) {
        const char c = format[i];
        if (c == '"') {
            QByteArray text;
            for (++i; i < format.size() && format[i] != '"'; ++i) {
                // The backslash is dropped and the byte after it kept, so an escaped quote does
                // not end the string.
                if (format[i] == '\\' && i + 1 < format.size())
                    ++i;
                text += format[i];
            }
            ++i;
            qsizetype j = i;
            while (j < format.size() && format[j] == ' ')
                ++j;
            // A string with a colon after it is a key, held until its value turns up; any other
            // string is a value.
            if (j < format.size() && format[j] == ':') {
                key = text;
                i = j + 1;
                continue;
            }
            if (!key.isEmpty() && text.startsWith('$')) {
                // Both "$status" and "${status}" give the name status.
                const QByteArray name = text.mid(text.startsWith("${") ? 2 : 1).replace('}', "");
                const LogRole role = NginxVariableRole(name);
                if (role != LogRole::Other) {
                    std::vector<QByteArray> path = stack;
                    path.push_back(key);
                    l.add(role, path);
                }
            }
            key.clear();
            continue;
        }
        // The outermost object has no key and pushes nothing, which is why the closing brace has
        // to check for an empty stack.
        if (c == '{') {
            if (!key.isEmpty())
                stack.push_back(key);
            key.clear();
        } else if (c == '}') {
            if (!stack.empty())
                stack.pop_back();
        } else if (c == '$' && !key.isEmpty()) {
            // A variable without quotes, as in "status":$status. The name runs to the first byte
            // that is no letter, digit or underscore, and scanning resumes there.
            qsizetype end = i + 1;
            while (end < format.size() && (std::isalnum(static_cast<unsigned char>(format[end])) || format[end] == '_'))
                ++end;
            const LogRole role = NginxVariableRole(format.sliced(i + 1, end - i - 1));
            if (role != LogRole::Other) {
                std::vector<QByteArray> path = stack;
                path.push_back(key);
                l.add(role, path);
            }
            key.clear();
            i = end;
            continue;
        }
        ++i;
    }
    return l;
}

// Needs a letter, an underscore or a brace after the dollar, so "$5" or a dollar at the very end
// does not make a string an nginx one.
bool hasNginxVariable(QByteArrayView text)
{
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        const char next = text[i + 1];
        if (text[i] == '$' && (next == '{' || next == '_' || (next >= 'a' && next <= 'z') || (next >= 'A' && next <= 'Z')))
            return true;
    }
    return false;
}

} // namespace

QStringList LogFormat::builtInNames()
{
    QStringList names;
    for (const BuiltIn& b : kBuiltIns)
        names << QLatin1String(b.name);
    return names;
}

LogFormatPtr LogFormat::combined()
{
    // Kept in a static so that later calls skip the name conversion and the hash lookup.
    static const LogFormatPtr format = builtIn(u"combined");
    return format;
}

LogFormatPtr LogFormat::builtIn(QStringView name)
{
    // Made once each: the index and the views compare formats by pointer.
    static const QHash<QString, LogFormatPtr> made = [] {
        QHash<QString, LogFormatPtr> all;
        for (const BuiltIn& b : kBuiltIns) {
            std::shared_ptr<LogFormat> f(new LogFormat);
            f->m_kind = b.kind;
            f->m_key = QLatin1String(b.name);
            f->m_title = QString::fromUtf8(b.title);
            f->m_builtIn = true;
            const QByteArrayView format(b.format);
            // The dollar sign tells the two syntaxes apart, which works because no Apache string
            // in the table contains one. The JSON and W3C rows have an empty string and get no
            // template.
            if (format.contains('$'))
                f->m_template = FormatTemplate::fromNginx(format);
            else if (!format.isEmpty())
                f->m_template = FormatTemplate::fromApache(format);
            if (b.kind == Kind::Json) {
                JsonLayout l = f->m_key == QLatin1String("caddy") ? caddyLayout() : nginxJsonLayout();
                f->m_json = std::make_shared<JsonFields>(std::move(l.paths));
                f->m_jsonRoles = std::move(l.roles);
            }
            all.insert(f->m_key, f);
        }
        return all;
    }();
    // An unknown name gives null, which fromText() relies on to go on to the format strings. Case
    // counts.
    return made.value(name.toString());
}

LogFormatPtr LogFormat::w3c(QByteArrayView fieldsLine)
{
    std::shared_ptr<LogFormat> f(new LogFormat);
    f->m_kind = Kind::W3c;
    f->m_w3c = W3cColumns::fromFieldsLine(fieldsLine);
    // A line that names no columns yields the shared built-in, so the result is not null and
    // callers must ask needsColumns() to notice.
    if (f->m_w3c.isEmpty())
        return builtIn(u"w3c");
    // The fields line itself is the key, as withColumnsFrom() rebuilds a format that is not built
    // in by passing its key to fromText().
    f->m_key = QString::fromUtf8(f->m_w3c.fieldsLine());
    f->m_title = QStringLiteral("W3C extendido (IIS)");
    return f;
}

LogFormatPtr LogFormat::withColumnsFrom(QByteArrayView text) const
{
    const LogFormatPtr self = builtIn(m_key);
    // A built-in comes back as its one shared instance, but a custom string is parsed again, so
    // each call returns a different pointer for it.
    if (!needsColumns())
        return self ? self : fromText(m_key);
    // When the text has no fields line the result is the plain W3C format, still without columns.
    const QByteArrayView line = W3cColumns::findFieldsLine(text);
    return line.isEmpty() ? builtIn(u"w3c") : w3c(line);
}

LogFormatPtr LogFormat::fromText(const QString& text, QString* error)
{
    const QString trimmed = text.trimmed();
    if (const LogFormatPtr b = builtIn(trimmed))
        return b;
    const QByteArray bytes = trimmed.toUtf8();
    if (bytes.startsWith("#Fields:")) {
        const LogFormatPtr f = w3c(bytes);
        // The built-in that w3c() falls back to is turned into an error and null here.
        if (f->needsColumns() && error)
            *error = QStringLiteral("la línea #Fields: no nombra ninguna columna");
        return f->needsColumns() ? nullptr : f;
    }
    std::shared_ptr<LogFormat> f(new LogFormat);
    f->m_key = trimmed;
    f->m_title = QStringLiteral("Cadena: ") + trimmed;
    // Tested before the percent sign, so a string holding both a variable and a % is read as
    // nginx.
    if (hasNginxVariable(bytes)) {
        // The unquoted copy serves only to recognise and parse a JSON format; fromNginx() below
        // gets the string with its quotes.
        const QByteArray plain = UnquoteNginxFormat(bytes);
        if (plain.trimmed().startsWith('{')) {
            JsonLayout l = jsonTemplateLayout(plain);
            // With no known variable there would be no path to read, and no field could ever be
            // filled.
            if (l.paths.empty()) {
                if (error)
                    *error = QStringLiteral("el formato JSON no nombra ninguna variable conocida");
                return nullptr;
            }
            f->m_kind = Kind::Json;
            f->m_json = std::make_shared<JsonFields>(std::move(l.paths));
            f->m_jsonRoles = std::move(l.roles);
            return f;
        }
        f->m_kind = Kind::Template;
        f->m_template = FormatTemplate::fromNginx(bytes, error);
    } else if (bytes.contains('%')) {
        f->m_kind = Kind::Template;
        f->m_template = FormatTemplate::fromApache(bytes, error);
    } else {
        if (error)
            *error = QStringLiteral("no es un formato conocido ni una cadena de formato de Apache (%h ...), "
                                    "nginx ($remote_addr ...) o W3C (#Fields: ...)");
        return nullptr;
    }
    // An empty template is the sign that the string could not be parsed; any reason was left in
    // `error` by the template's parser.
    return f->m_template.isEmpty() ? nullptr : f;
}

bool LogFormat::readJson(QByteArrayView line, LogLineFields& fields, bool strict) const
{
    JsonFields::Values values;
    if (!m_json->read(line, values))
        return false;
    // Indexed by the role's number, so it must stay larger than the highest LogRole value.
    std::array<bool, 16> set{};
    QByteArrayView request;
    for (int i = 0; i < m_json->pathCount(); ++i) {
        if (!values.found[std::size_t(i)])
            continue;
        const LogRole role = m_jsonRoles[std::size_t(i)];
        bool& done = set[std::size_t(role)];
        if (done)
            continue;   // an earlier path of the same role won
        // Set even when the value is an empty string: a client_ip of "" still keeps remote_ip out.
        done = true;
        const QByteArrayView v = values.text[std::size_t(i)];
        switch (role) {
        case LogRole::Host: fields.host = v; break;
        case LogRole::User: fields.user = v; break;
        case LogRole::Time: fields.time = v; break;
        case LogRole::Request: request = v; break;
        case LogRole::Method: fields.method = v; break;
        case LogRole::Path: fields.path = v; break;
        case LogRole::Protocol: fields.protocol = v; break;
        case LogRole::Status: fields.status = v; break;
        case LogRole::Size: fields.sizeField = v; break;
        case LogRole::Referrer: fields.referrer = v; break;
        case LogRole::Agent: fields.agent = v; break;
        case LogRole::Site: fields.site = v; break;
        default: break;
        }
    }
    if (!request.isEmpty()) {
        // "GET /p HTTP/1.1": fills what the separate keys did not.
        LogLineFields parts;
        SplitRequest(request, parts);
        // With a separate method key of POST and the request above, POST stays and just the path
        // and protocol are taken from the request.
        if (fields.method.isEmpty())
            fields.method = parts.method;
        if (fields.path.isEmpty())
            fields.path = parts.path;
        if (fields.protocol.isEmpty())
            fields.protocol = parts.protocol;
    }
    fields.owned = std::move(values.owned);   // the views keep pointing into the same bytes
    // The loose reading accepts any valid JSON object, even one with none of the keys. Detection
    // needs the host and status, or every JSON format would explain every JSON log.
    return !strict || (!fields.host.isEmpty() && !fields.status.isEmpty());
}

bool LogFormat::read(QByteArrayView line, LogLineFields& fields, bool strict) const
{
    switch (m_kind) {
    case Kind::Combined:
    case Kind::Template: return m_template.match(line, fields, strict);
    case Kind::Json: return readJson(line, fields, strict);
    // W3C matching has no strict form, so explains() and locate() judge such a line alike.
    case Kind::W3c: return m_w3c.match(line, fields);
    }
    return false;
}

namespace {

// Apart from the other formats' reading, so that each return is built in place (one named result
// per function): combined logs are read as fast as before formats came.
LogLineFields locateCombined(QByteArrayView line)
{
    LogLineFields fields = LocateLogFields(line);
    // Unlike the other formats, a combined line that does not fit keeps whatever fields were
    // found.
    fields.fits = !fields.host.isEmpty() && !fields.time.isEmpty() && !fields.method.isEmpty();
    return fields;
}

} // namespace

LogLineFields LogFormat::locate(QByteArrayView line) const
{
    if (m_kind == Kind::Combined)
        return locateCombined(line);
    LogLineFields fields;
    if (!read(line, fields, false)) {
        // Wipes anything the failed read had already filled, so that only the whole line is shown.
        fields = LogLineFields();
        fields.path = line;
        fields.fits = false;
    }
    return fields;
}

LogLineFields LogFormat::locateAll(QByteArrayView line) const
{
    LogLineFields fields = locate(line);
    // The steps below subtract pointers to get offsets in `line`. That holds for combined fields,
    // but decoded JSON values point into `owned` instead.
    if (m_kind != Kind::Combined)
        return fields;
    // The fields the decoder of old leaves out: the user before the time, the protocol after the
    // path, the quoted referrer after the byte count.
    if (!fields.time.isEmpty()) {
        qsizetype end = fields.time.data() - line.data() - 2;   // the blank before "["
        while (end > 0 && line[end - 1] == ' ')
            --end;
        qsizetype start = end;
        while (start > 0 && line[start - 1] != ' ')
            --start;
        fields.user = line.sliced(start, end - start);
    }
    if (!fields.method.isEmpty()) {
        const qsizetype h = line.indexOf(" HTTP/", fields.method.data() - line.data());
        const qsizetype close = h < 0 ? -1 : line.indexOf('"', h);
        // One test covers both failures: without " HTTP/" both are -1, and without a closing quote
        // close is -1, below h.
        if (close > h)
            fields.protocol = line.sliced(h + 1, close - h - 1);
    }
    if (!fields.sizeField.isEmpty()) {
        // Steps over the byte count and one blank: in `512 "-"` with the count at offset s, open
        // is s + 4, the quote.
        const qsizetype open = fields.sizeField.data() - line.data() + fields.sizeField.size() + 1;
        if (open < line.size() && line[open] == '"') {
            qsizetype close = open + 1;
            // A quote after a backslash belongs to the referrer, whose escapes stay as written. If
            // no closing quote comes, the referrer is left unset.
            while (close < line.size() && !(line[close] == '"' && line[close - 1] != '\\'))
                ++close;
            if (close < line.size())
                fields.referrer = line.sliced(open + 1, close - open - 1);
        }
    }
    return fields;
}

bool LogFormat::explains(QByteArrayView line) const
{
    // Only the verdict matters here; the fields are thrown away.
    LogLineFields fields;
    return read(line, fields, true);
}
