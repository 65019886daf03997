/*
 * Turns a W3C "#Fields:" directive into a list of columns and then reads log lines by position
 * against that list. A caller can first look up the directive in a longer text, then parse it;
 * match() cuts a line at single blanks and hands each piece to the field its column stands for.
 * The results are views: untouched values point into the line itself and rewritten ones into the
 * owned buffer of the fields, so both must outlive them.
 */
#include "client/log/W3cColumns.h"

#include <array>

namespace {

constexpr QByteArrayView kDirective("#Fields:");

} // namespace

// Each name adds one entry to m_columns and one to m_names, so an index means the same column in
// both.
W3cColumns W3cColumns::fromFieldsLine(QByteArrayView line)
{
    line = line.trimmed();
    if (line.startsWith(kDirective))
        line = line.sliced(kDirective.size());
    // The names are in lower case because the directive's are lowered before comparing:
    // "cs(User-Agent)" becomes "cs(user-agent)" and gives Column::Agent.
    static const struct {
        const char* name;
        Column column;
    } kNames[] = {
        {"date", Column::Date},           {"time", Column::Time},         {"c-ip", Column::Host},
        {"cs-username", Column::User},    {"cs-method", Column::Method},  {"cs-uri-stem", Column::Stem},
        {"cs-uri-query", Column::Query},  {"cs-uri", Column::Uri},        {"cs-version", Column::Protocol},
        {"sc-status", Column::Status},    {"sc-bytes", Column::Size},     {"cs(user-agent)", Column::Agent},
        {"cs(referer)", Column::Referrer}, {"cs-host", Column::Site},     {"s-sitename", Column::SiteName},
    };
    W3cColumns out;
    // simplified() makes one blank of tabs and runs of blanks; when nothing is left, split() still
    // gives one empty name, which is skipped.
    for (const QByteArray& name : line.toByteArray().simplified().split(' ')) {
        if (name.isEmpty())
            continue;
        const QByteArray lower = name.toLower();
        // An unknown name keeps its place as Other, since match() finds a value only by counting
        // columns.
        Column column = Column::Other;
        for (const auto& n : kNames) {
            if (lower == n.name)
                column = n.column;
        }
        out.m_columns.push_back(column);
        out.m_names.push_back(name);
    }
    return out;
}

QByteArrayView W3cColumns::findFieldsLine(QByteArrayView text)
{
    qsizetype at = 0;
    while (true) {
        at = text.indexOf(kDirective, at);
        if (at < 0)
            return {};
        // The directive counts only at the start of a line; the same text further inside a line is
        // passed over.
        if (at == 0 || text[at - 1] == '\n' || text[at - 1] == '\r') {
            qsizetype end = at;
            while (end < text.size() && text[end] != '\n' && text[end] != '\r')
                ++end;
            return text.sliced(at, end - at);
        }
        at += kDirective.size();
    }
}

QByteArray W3cColumns::fieldsLine() const
{
    QByteArray out(kDirective.toByteArray());
    for (const QByteArray& name : m_names)
        out += ' ' + name;
    return out;
}

bool W3cColumns::match(QByteArrayView line, LogLineFields& fields) const
{
    if (line.startsWith('#'))
        return !m_columns.empty();
    const std::size_t count = m_columns.size();
    // Column starts and ends, without allocating for the usual few dozen.
    std::array<qsizetype, 64> start{};
    std::array<qsizetype, 64> end{};
    // A directive with more than 64 names fits no data line.
    if (count == 0 || count > start.size())
        return false;
    qsizetype at = 0;
    for (std::size_t c = 0; c < count; ++c) {
        // The column before ended with the line, so the line is too short: "a b" read for three
        // names leaves at = 4 against a size of 3.
        if (at > line.size())
            return false;
        qsizetype stop = line.indexOf(' ', at);
        if (stop < 0)
            stop = line.size();
        start[c] = at;
        end[c] = stop;
        at = stop + 1;
    }
    if (at <= line.size() && !line.sliced(end[count - 1]).trimmed().isEmpty())
        return false;   // more columns than named
    if (end[count - 1] > line.size() || start[count - 1] > line.size())
        return false;

    // A column is copied at most once, so the size of the line plus the two joints, '?' and ' ',
    // is room enough.
    fields.owned.reserve(line.size() + 2);
    auto value = [&](std::size_t c) {
        const QByteArrayView v = line.sliced(start[c], end[c] - start[c]);
        return v == QByteArrayView("-") ? QByteArrayView() : v;
    };
    // A rewritten text in the owned buffer, which never grows past its reserve (views stay valid).
    auto owned = [&fields](QByteArrayView a, char joint, QByteArrayView b) {
        QByteArray& o = fields.owned;
        const qsizetype from = o.size();
        if (from + a.size() + 1 + b.size() > o.capacity())
            return a;
        o += a;
        if (joint)
            o += joint;
        o += b;
        return QByteArrayView(o.constData() + from, o.size() - from);
    };
    auto blanks = [&](QByteArrayView v) {
        if (!v.contains('+'))
            return v;
        QByteArrayView text = owned(v, 0, {});
        char* data = fields.owned.data() + (text.data() - fields.owned.constData());
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (data[i] == '+')
                data[i] = ' ';
        }
        return text;
    };
    qsizetype date = -1;
    qsizetype time = -1;
    QByteArrayView query;
    for (std::size_t c = 0; c < count; ++c) {
        switch (m_columns[c]) {
        case Column::Other: break;
        case Column::Date: date = qsizetype(c); break;
        case Column::Time: time = qsizetype(c); break;
        case Column::Host: fields.host = value(c); break;
        case Column::User: fields.user = blanks(value(c)); break;
        case Column::Method: fields.method = value(c); break;
        case Column::Stem: fields.path = value(c); break;
        case Column::Query: query = value(c); break;
        case Column::Uri:
            // cs-uri only fills a path that is still empty, so a stem read earlier is kept.
            if (fields.path.isEmpty())
                fields.path = value(c);
            break;
        case Column::Protocol: fields.protocol = value(c); break;
        case Column::Status: fields.status = value(c); break;
        // Taken without value(), so "-" stays "-" and does not become an empty size.
        case Column::Size: fields.sizeField = line.sliced(start[c], end[c] - start[c]); break;
        case Column::Agent: fields.agent = blanks(value(c)); break;
        case Column::Referrer: fields.referrer = blanks(value(c)); break;
        case Column::Site: fields.site = value(c); break;
        case Column::SiteName:
            if (fields.site.isEmpty())
                fields.site = value(c);
            break;
        }
    }
    // Site: cs-host wins over s-sitename whatever their order.
    for (std::size_t c = 0; c < count; ++c) {
        if (m_columns[c] == Column::Site && !value(c).isEmpty())
            fields.site = value(c);
    }
    // Joined after the loop because the columns may come in any order: "/default.htm" and "id=5"
    // give "/default.htm?id=5". A query of "-" is empty by now and leaves the path alone.
    if (!query.isEmpty() && !fields.path.isEmpty())
        fields.path = owned(fields.path, '?', query);
    if (date >= 0 && time >= 0) {
        const auto d = std::size_t(date);
        const auto t = std::size_t(time);
        // Neighbouring columns already have one blank between them, so a single view spans both
        // and nothing is copied.
        if (t == d + 1)
            fields.time = line.sliced(start[d], end[t] - start[d]);   // "2024-03-01 10:00:00" as written
        else
            fields.time = owned(line.sliced(start[d], end[d] - start[d]), ' ', line.sliced(start[t], end[t] - start[t]));
    } else if (time >= 0) {
        fields.time = value(std::size_t(time));
    }
    return true;
}
