/*
 * Turns a web server's format string into a list of literals and fields, then cuts log lines along
 * that list. fromApache and fromNginx first strip the configuration file's quoting, then walk the
 * text once, handing plain text to addLiteral and directives to addField. Those two merge
 * neighbours of the same kind, so literals and fields alternate, and finish marks the quoted
 * fields once the list is complete. match depends on that alternation, as it finds the end of a
 * field by searching for the literal after it. The values it stores are views, so the line's bytes
 * must outlive them.
 */
#include "client/log/FormatTemplate.h"

#include "client/log/LogTime.h"

#include <cstring>

namespace {

// ASCII only, whatever the locale; it decides where a variable name ends, so "$status]" gives
// "status".
bool isWordChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Digits, control bytes and an empty word are refused, so binary garbage in the request field does
// not pass for a method.
bool isMethodWord(QByteArrayView word)
{
    if (word.isEmpty() || word.size() > 24)
        return false;
    for (char c : word) {
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-' || c == '_'))
            return false;
    }
    return true;
}

// Empty is not a number here: an empty byte count fails a strict match.
bool allDigits(QByteArrayView v)
{
    if (v.isEmpty())
        return false;
    for (char c : v) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

// First `literal` at or after `from`, or -1.
qsizetype findLiteral(QByteArrayView line, QByteArrayView literal, qsizetype from)
{
    // Needs a non-empty literal; addLiteral never stores an empty one.
    const char first = literal[0];
    while (from < line.size()) {
        const void* hit = std::memchr(line.data() + from, first, std::size_t(line.size() - from));
        if (!hit)
            return -1;
        const qsizetype at = static_cast<const char*>(hit) - line.data();
        // The length is compared first, so that memcmp never reads past the end of the line.
        if (line.size() - at >= literal.size()
            && std::memcmp(line.data() + at, literal.data(), std::size_t(literal.size())) == 0)
            return at;
        // Go on one byte after the failed hit, not a whole literal further: "--x" in "---x" fails
        // at 0 and is found at 1.
        from = at + 1;
    }
    return -1;
}

// First double quote at or after `from` that no backslash escapes, or -1.
qsizetype closingQuote(QByteArrayView line, qsizetype from)
{
    while (from < line.size()) {
        const void* hit = std::memchr(line.data() + from, '"', std::size_t(line.size() - from));
        if (!hit)
            return -1;
        const qsizetype at = static_cast<const char*>(hit) - line.data();
        qsizetype backslashes = 0;
        // Count the run of backslashes right before the quote, never looking before `from`. An odd
        // run escapes the quote, an even one is only escaped backslashes: the quote in a\" is
        // skipped, the one in a\\" closes.
        while (at - backslashes > from && line[at - 1 - backslashes] == '\\')
            ++backslashes;
        if (backslashes % 2 == 0)
            return at;
        from = at + 1;
    }
    return -1;
}

// Case matters: 'u' is the user, 'U' the path. The argument counts only for 'i', where the header
// name is compared in lower case. A letter without a role still becomes a field, so match steps
// over its text and drops it.
LogRole apacheRole(char letter, QByteArrayView argument)
{
    switch (letter) {
    case 'h':
    case 'a': return LogRole::Host;
    case 'l': return LogRole::Ident;
    case 'u': return LogRole::User;
    case 't': return LogRole::Time;
    case 'r': return LogRole::Request;
    case 'm': return LogRole::Method;
    case 'U': return LogRole::Path;
    case 'q': return LogRole::Query;
    case 'H': return LogRole::Protocol;
    case 's': return LogRole::Status;
    case 'b':
    case 'B':
    case 'O': return LogRole::Size;
    case 'v':
    case 'V': return LogRole::Site;
    case 'i': {
        const QByteArray header = argument.toByteArray().toLower();
        if (header == "referer" || header == "referrer")
            return LogRole::Referrer;
        if (header == "user-agent")
            return LogRole::Agent;
        if (header == "host")
            return LogRole::Site;
        return LogRole::Other;
    }
    default: return LogRole::Other;
    }
}

// A format string as a configuration file writes it, made plain: Apache's `LogFormat "..." nick`
// (or just the quoted text, with \" inside) and nginx's `log_format name [escape=...] '...' '...';`.
QByteArray unquoteApache(QByteArrayView text)
{
    QByteArray s = text.trimmed().toByteArray();
    // Both words are ten characters long with their blank.
    if (s.startsWith("LogFormat ") || s.startsWith("CustomLog "))
        s = s.mid(10).trimmed();
    // Text that does not open with a quote is taken as the format itself, backslashes included.
    if (!s.startsWith('"'))
        return s;
    QByteArray out;
    for (qsizetype i = 1; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size()) {
            const char next = s[++i];
            // Any other escaped character stands for itself, which is how \" gets into the format
            // without ending it.
            out += next == 't' ? '\t' : next == 'n' ? '\n' : next;
        } else if (s[i] == '"') {
            // Whatever follows the closing quote, such as the nickname, is dropped.
            break;
        } else {
            out += s[i];
        }
    }
    return out;
}

} // namespace

QByteArray UnquoteNginxFormat(QByteArrayView text)
{
    QByteArray s = text.trimmed().toByteArray();
    if (s.startsWith("log_format ")) {
        s = s.mid(11).trimmed();
        const qsizetype blank = s.indexOf(' ');   // the format's name
        // A name with nothing after it leaves an empty format, which fromNginx reports as having
        // no variable.
        s = blank < 0 ? QByteArray() : s.mid(blank + 1).trimmed();
    }
    if (s.startsWith("escape="))
        s = s.mid(s.indexOf(' ') < 0 ? s.size() : s.indexOf(' ') + 1).trimmed();
    if (s.endsWith(';'))
        s.chop(1);
    s = s.trimmed();
    if (!s.startsWith('\'') && !s.startsWith('"'))
        return s;
    // Quoted pieces, joined: 'a' 'b' or "a" "b".
    QByteArray out;
    qsizetype i = 0;
    while (i < s.size()) {
        const char quote = s[i];
        // Between pieces everything up to the next quote is skipped, line breaks included.
        if (quote != '\'' && quote != '"') {
            ++i;
            continue;
        }
        // Only the quote that opened a piece ends it, so '$status ' '"$request"' joins to $status
        // "$request" with the double quotes kept.
        for (++i; i < s.size() && s[i] != quote; ++i) {
            if (s[i] == '\\' && i + 1 < s.size())
                ++i;
            out += s[i];
        }
        ++i;
    }
    return out;
}

LogRole NginxVariableRole(QByteArrayView name)
{
    static const struct {
        const char* name;
        LogRole role;
    } kVariables[] = {
        {"remote_addr", LogRole::Host},         {"realip_remote_addr", LogRole::Host},
        {"remote_user", LogRole::User},         {"time_local", LogRole::Time},
        {"time_iso8601", LogRole::Time},        {"msec", LogRole::Time},
        {"request", LogRole::Request},          {"request_method", LogRole::Method},
        {"request_uri", LogRole::Path},         {"uri", LogRole::Path},
        {"document_uri", LogRole::Path},        {"args", LogRole::Query},
        {"query_string", LogRole::Query},       {"server_protocol", LogRole::Protocol},
        {"status", LogRole::Status},            {"body_bytes_sent", LogRole::Size},
        {"bytes_sent", LogRole::Size},          {"http_referer", LogRole::Referrer},
        {"http_user_agent", LogRole::Agent},    {"host", LogRole::Site},
        {"http_host", LogRole::Site},           {"server_name", LogRole::Site},
    };
    // A linear search is enough: fromNginx asks once per variable of a format, not per log line.
    // Names are compared exactly, without the "$".
    for (const auto& v : kVariables) {
        if (name == QByteArrayView(v.name))
            return v.role;
    }
    return LogRole::Other;
}

// Joining matters for match: "a%%b" arrives in three parts and must be the single literal "a%b",
// or a field before it would end at the first "a".
void FormatTemplate::addLiteral(QByteArrayView text)
{
    if (text.isEmpty())
        return;
    if (!m_items.empty() && !m_items.back().field)
        m_items.back().literal += text;
    else
        m_items.push_back(Item{text.toByteArray(), LogRole::Other, false, false});
}

// Never leaves two fields side by side, since match takes the item after a field to be a literal.
// A merged field whose role is still Other takes the role of the later one.
void FormatTemplate::addField(LogRole role)
{
    if (!m_items.empty() && m_items.back().field) {
        // Two fields with nothing between them cannot be told apart: one field, the first's role
        // (a path and its query, %U%q, stay the path).
        if (m_items.back().role == LogRole::Other)
            m_items.back().role = role;
        return;
    }
    m_items.push_back(Item{QByteArray(), role, true, false});
}

// Looks at the neighbours on both sides, so it must run after the last item is added.
void FormatTemplate::finish()
{
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        Item& item = m_items[i];
        if (!item.field)
            continue;
        // In "%r" %s the literals are a quote and a quote with a blank: the request has a quote on
        // both sides and is quoted, the status is not.
        item.quoted = i > 0 && i + 1 < m_items.size() && m_items[i - 1].literal.endsWith('"')
            && m_items[i + 1].literal.startsWith('"');
    }
}

FormatTemplate FormatTemplate::fromApache(QByteArrayView text, QString* error)
{
    const QByteArray format = unquoteApache(text);
    FormatTemplate t;
    qsizetype i = 0;
    // Start of the text not yet handed to addLiteral; each directive moves it past itself.
    qsizetype literalFrom = 0;
    int fields = 0;
    while (i < format.size()) {
        if (format[i] != '%') {
            ++i;
            continue;
        }
        t.addLiteral(QByteArrayView(format).sliced(literalFrom, i - literalFrom));
        ++i;
        if (i < format.size() && format[i] == '%') {
            t.addLiteral("%");
            literalFrom = ++i;
            continue;
        }
        // Modifiers: <, >, a status list with an optional "!", then an optional {argument}.
        while (i < format.size() && (format[i] == '<' || format[i] == '>' || format[i] == '!' || format[i] == ','
                                     || (format[i] >= '0' && format[i] <= '9')))
            ++i;
        QByteArrayView argument;
        if (i < format.size() && format[i] == '{') {
            // The argument is a view into `format`, which lives until the function returns.
            const qsizetype close = format.indexOf('}', i);
            if (close < 0) {
                if (error)
                    *error = QStringLiteral("falta la llave de cierre de \"%{\"");
                return {};
            }
            argument = QByteArrayView(format).sliced(i + 1, close - i - 1);
            i = close + 1;
        }
        // Reached when no letter follows, as in "%", "%>" or "%{Referer}" at the very end.
        if (i >= format.size()) {
            if (error)
                *error = QStringLiteral("la cadena termina en medio de una directiva %");
            return {};
        }
        const char letter = format[i++];
        // Apache writes a plain %t in square brackets. They become literals, so the time value
        // comes without them; a %{...}t gets no brackets and takes its role from apacheRole.
        if (letter == 't' && argument.isEmpty()) {
            t.addLiteral("[");
            t.addField(LogRole::Time);
            t.addLiteral("]");
        } else {
            t.addField(apacheRole(letter, argument));
        }
        ++fields;
        literalFrom = i;
    }
    t.addLiteral(QByteArrayView(format).sliced(literalFrom));
    if (fields == 0) {
        if (error)
            *error = QStringLiteral("la cadena no tiene ninguna directiva %");
        return {};
    }
    t.finish();
    return t;
}

FormatTemplate FormatTemplate::fromNginx(QByteArrayView text, QString* error)
{
    const QByteArray format = UnquoteNginxFormat(text);
    FormatTemplate t;
    qsizetype i = 0;
    qsizetype literalFrom = 0;
    int fields = 0;
    while (i < format.size()) {
        if (format[i] != '$') {
            ++i;
            continue;
        }
        // Both $name and ${name} are read; the braces belong to neither the name nor the literals
        // around it.
        const bool braced = i + 1 < format.size() && format[i + 1] == '{';
        qsizetype from = i + (braced ? 2 : 1);
        qsizetype end = from;
        while (end < format.size() && isWordChar(format[end]))
            ++end;
        // Only `i` moves on here. `literalFrom` stays, so the "$" goes out with the next literal.
        if (end == from || (braced && (end >= format.size() || format[end] != '}'))) {
            ++i;   // a lone "$" is text
            continue;
        }
        t.addLiteral(QByteArrayView(format).sliced(literalFrom, i - literalFrom));
        // An unknown variable becomes an Other field, so lines still match around its value.
        t.addField(NginxVariableRole(QByteArrayView(format).sliced(from, end - from)));
        ++fields;
        i = end + (braced ? 1 : 0);
        literalFrom = i;
    }
    t.addLiteral(QByteArrayView(format).sliced(literalFrom));
    if (fields == 0) {
        if (error)
            *error = QStringLiteral("la cadena no tiene ninguna variable $");
        return {};
    }
    t.finish();
    return t;
}

bool SplitRequest(QByteArrayView request, LogLineFields& fields)
{
    const qsizetype blank = request.indexOf(' ');
    // No blank, or a blank at the very start: there is no method, and the whole text is kept as
    // the path, with "-" as an empty one.
    if (blank <= 0) {
        fields.path = request == QByteArrayView("-") ? QByteArrayView() : request;
        return false;
    }
    fields.method = request.first(blank);
    QByteArrayView rest = request.sliced(blank + 1);
    // Searching from the end keeps blanks inside the path: "GET /a b HTTP/1.1" gives the path "/a
    // b". Without an "HTTP/" word at the end the rest is all path and the protocol is left as it
    // was.
    const qsizetype last = rest.lastIndexOf(' ');
    if (last >= 0 && rest.sliced(last + 1).startsWith("HTTP/")) {
        fields.protocol = rest.sliced(last + 1);
        rest = rest.first(last);
    }
    fields.path = rest;
    return isMethodWord(fields.method);
}

bool FormatTemplate::match(QByteArrayView line, LogLineFields& fields, bool strict) const
{
    if (m_items.empty())
        return false;
    qsizetype at = 0;
    // Collects the failures that matter only when strict; a line that breaks the layout returns at
    // once. Fields are stored along the way, so a false result can leave some of them filled.
    bool ok = true;
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        const Item& item = m_items[i];
        if (!item.field) {
            if (line.size() - at < item.literal.size()
                || std::memcmp(line.data() + at, item.literal.constData(), std::size_t(item.literal.size())) != 0)
                return false;
            at += item.literal.size();
            continue;
        }
        qsizetype end = line.size();
        if (i + 1 < m_items.size()) {
            const QByteArray& next = m_items[i + 1].literal;
            // A field ends at the first place its next literal fits. A quoted one ends at its
            // closing quote instead, so an escaped quote inside an agent does not cut it short;
            // the next round then checks the whole literal there.
            end = item.quoted ? closingQuote(line, at) : findLiteral(line, next, at);
            if (end < 0)
                return false;
        } else {
            // A last field takes the rest of the line except trailing blanks, which are skipped
            // after the loop.
            while (end > at && line[end - 1] == ' ')
                --end;
        }
        const QByteArrayView value = line.sliced(at, end - at);
        at = end;
        switch (item.role) {
        case LogRole::Other: break;
        case LogRole::Ident: ok = ok && (!strict || value == QByteArrayView("-")); break;
        case LogRole::Host:
            // "-" is stored as no host, which also makes it fail the strict check below.
            fields.host = value == QByteArrayView("-") ? QByteArrayView() : value;
            ok = ok && (!strict || (!fields.host.isEmpty() && !fields.host.contains(' ')));
            break;
        case LogRole::User: fields.user = value; break;
        case LogRole::Time:
            fields.time = value;
            ok = ok && (!strict || ParseLogTime(value).has_value());
            break;
        // SplitRequest stands first so that it fills the fields even when an earlier check has
        // failed.
        case LogRole::Request: ok = SplitRequest(value, fields) && ok; break;
        case LogRole::Method: fields.method = value; break;
        case LogRole::Path: fields.path = value; break;
        case LogRole::Query: break;
        case LogRole::Protocol: fields.protocol = value; break;
        case LogRole::Status:
            fields.status = value;
            ok = ok && (!strict || (value.size() == 3 && allDigits(value)));
            break;
        case LogRole::Size:
            // The first non-empty size wins: with "%b %O" the value of %b stays. This counts on
            // `fields` coming in with no size.
            if (fields.sizeField.isEmpty())
                fields.sizeField = value;
            ok = ok && (!strict || value == QByteArrayView("-") || allDigits(value));
            break;
        case LogRole::Referrer: fields.referrer = value; break;
        case LogRole::Agent: fields.agent = value; break;
        case LogRole::Site: fields.site = value; break;
        }
    }
    while (at < line.size() && line[at] == ' ')
        ++at;
    // Text left over means another layout: a format that ends after the quoted request does not
    // match a line with a status behind it.
    return at == line.size() && (ok || !strict);
}
