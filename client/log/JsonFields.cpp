#include "client/log/JsonFields.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

using Mask = std::uint32_t;

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

void appendUtf8(QByteArray& out, char32_t c)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

class Reader
{
public:
    using Keys = std::array<std::vector<JsonFields::Key>, JsonFields::kMaxKeys>;

    Reader(QByteArrayView line, int paths, const Keys& keys, const std::array<int, JsonFields::kMaxPaths>& lengths,
           JsonFields::Values& values)
        : m_at(line.data())
        , m_end(line.data() + line.size())
        , m_lineSize(line.size())
        , m_pathCount(paths)
        , m_keys(keys)
        , m_lengths(lengths)
        , m_values(values)
    {
    }

    bool document()
    {
        blanks();
        if (m_at == m_end || *m_at != '{')
            return false;
        const Mask all = m_pathCount >= 32 ? ~Mask(0) : (Mask(1) << m_pathCount) - 1;
        if (!value(0, all))
            return false;
        blanks();
        return m_at == m_end;
    }

private:
    void blanks()
    {
        while (m_at != m_end && (*m_at == ' ' || *m_at == '\t' || *m_at == '\n' || *m_at == '\r'))
            ++m_at;
    }

    // Paths of `mask` that end at `depth`: the value read now is theirs.
    Mask endingAt(Mask mask, int depth) const
    {
        Mask out = 0;
        for (Mask m = mask; m; m &= m - 1) {
            const int i = __builtin_ctz(m);
            if (m_lengths[std::size_t(i)] == depth)
                out |= Mask(1) << i;
        }
        return out;
    }

    void record(Mask targets, QByteArrayView text)
    {
        for (Mask m = targets; m; m &= m - 1) {
            const int i = __builtin_ctz(m);
            m_values.text[std::size_t(i)] = text;
            m_values.found[std::size_t(i)] = true;
        }
    }

    void unset(Mask targets)
    {
        for (Mask m = targets; m; m &= m - 1)
            m_values.found[std::size_t(__builtin_ctz(m))] = false;
    }

    // A value; `mask` holds the paths whose keys so far lead here.
    bool value(int depth, Mask mask)
    {
        if (depth > JsonFields::kMaxDepth)
            return false;
        blanks();
        if (m_at == m_end)
            return false;
        const Mask targets = mask ? endingAt(mask, depth) : 0;
        switch (*m_at) {
        case '{':
            unset(targets);
            return object(depth, mask & ~targets);
        case '[':
            unset(targets);
            return array(depth, targets);
        case '"': {
            QByteArrayView text;
            if (!string(targets ? &text : nullptr))
                return false;
            record(targets, text);
            return true;
        }
        default: {
            const char* start = m_at;
            if (!scalar())
                return false;
            if (*start == 'n')
                unset(targets);   // null
            else
                record(targets, QByteArrayView(start, m_at - start));
            return true;
        }
        }
    }

    bool object(int depth, Mask mask)
    {
        ++m_at;   // {
        blanks();
        if (m_at != m_end && *m_at == '}') {
            ++m_at;
            return true;
        }
        while (true) {
            blanks();
            if (m_at == m_end || *m_at != '"')
                return false;
            QByteArrayView key;
            const qsizetype mark = m_values.owned.size();
            if (!string(mask ? &key : nullptr))
                return false;
            Mask next = 0;
            if (mask && depth < JsonFields::kMaxKeys) {
                for (const JsonFields::Key& k : m_keys[std::size_t(depth)]) {
                    if ((k.paths & mask) && k.size == key.size()
                        && (k.size == 0 || (k.data[0] == key[0] && std::memcmp(k.data, key.data(), std::size_t(k.size)) == 0))) {
                        next = k.paths & mask;
                        break;
                    }
                }
            }
            if (key.data() != nullptr && m_values.owned.size() > mark && key.data() >= m_values.owned.constData())
                m_values.owned.truncate(mark);   // a decoded key is needed only for the comparison
            blanks();
            if (m_at == m_end || *m_at != ':')
                return false;
            ++m_at;
            if (!value(depth + 1, next))
                return false;
            blanks();
            if (m_at == m_end)
                return false;
            if (*m_at == '}') {
                ++m_at;
                return true;
            }
            if (*m_at != ',')
                return false;
            ++m_at;
        }
    }

    // An array; `targets` take its first element when that is a string, number or literal.
    bool array(int depth, Mask targets)
    {
        ++m_at;   // [
        blanks();
        if (m_at != m_end && *m_at == ']') {
            ++m_at;
            return true;
        }
        bool first = true;
        while (true) {
            blanks();
            if (m_at == m_end)
                return false;
            if (first && targets && *m_at == '"') {
                QByteArrayView text;
                if (!string(&text))
                    return false;
                record(targets, text);
            } else if (first && targets && *m_at != '{' && *m_at != '[') {
                const char* start = m_at;
                if (!scalar())
                    return false;
                if (*start != 'n')
                    record(targets, QByteArrayView(start, m_at - start));
            } else if (!value(depth + 1, 0)) {
                return false;
            }
            first = false;
            blanks();
            if (m_at == m_end)
                return false;
            if (*m_at == ']') {
                ++m_at;
                return true;
            }
            if (*m_at != ',')
                return false;
            ++m_at;
        }
    }

    // Reads a string (control characters unescaped inside it are taken as they are, as Qt's reader
    // does); with `text`, its content (a view into the line when it holds no escape, else
    // decoded into the owned text).
    bool string(QByteArrayView* text)
    {
        ++m_at;   // opening quote
        const char* start = m_at;
        // The usual string holds no escape: its closing quote is the first quote. Keys and values are
        // short, so a plain loop beats memchr's call.
        const char* stop = m_at;
        while (stop != m_end && *stop != '"' && *stop != '\\')
            ++stop;
        if (stop == m_end)
            return false;
        if (*stop == '"') {
            m_at = stop + 1;
            if (text)
                *text = QByteArrayView(start, stop - start);
            return true;
        }
        bool escaped = false;
        while (true) {
            if (m_at == m_end)
                return false;
            const unsigned char c = static_cast<unsigned char>(*m_at);
            if (c == '"')
                break;
            if (c == '\\') {
                escaped = true;
                if (++m_at == m_end)
                    return false;
                if (*m_at == 'u') {
                    if (m_end - m_at < 5)
                        return false;
                    for (int i = 1; i <= 4; ++i) {
                        if (hexValue(m_at[i]) < 0)
                            return false;
                    }
                    m_at += 4;
                } else if (*m_at == '\0' || !std::strchr("\"\\/bfnrt", *m_at)) {
                    return false;
                }
            }
            ++m_at;
        }
        stop = m_at++;
        if (!text)
            return true;
        if (!escaped) {
            *text = QByteArrayView(start, stop - start);
            return true;
        }
        *text = decode(start, stop);
        return true;
    }

    // The content of a validated string with escapes, appended to the owned text.
    QByteArrayView decode(const char* from, const char* to)
    {
        QByteArray& out = m_values.owned;
        // Decoded text is never longer than its escaped form, so after this it never grows and the
        // views into it stay valid.
        if (out.capacity() < m_lineSize + 1)
            out.reserve(m_lineSize + 1);
        const qsizetype begin = out.size();
        auto unit = [](const char* p) {
            return char32_t((hexValue(p[0]) << 12) | (hexValue(p[1]) << 8) | (hexValue(p[2]) << 4) | hexValue(p[3]));
        };
        for (const char* p = from; p < to; ++p) {
            if (*p != '\\') {
                out += *p;
                continue;
            }
            ++p;
            switch (*p) {
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                char32_t c = unit(p + 1);
                p += 4;
                if (c >= 0xD800 && c <= 0xDBFF && to - p > 6 && p[1] == '\\' && p[2] == 'u') {
                    const char32_t low = unit(p + 3);
                    if (low >= 0xDC00 && low <= 0xDFFF) {
                        c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                        p += 6;
                    }
                }
                if (c >= 0xD800 && c <= 0xDFFF)
                    c = 0xFFFD;   // a lone half of a pair
                appendUtf8(out, c);
                break;
            }
            default: out += *p; break;   // " \ /
            }
        }
        return QByteArrayView(out.constData() + begin, out.size() - begin);
    }

    // A number, true, false or null.
    bool scalar()
    {
        auto word = [this](const char* w) {
            const std::size_t n = std::strlen(w);
            if (std::size_t(m_end - m_at) < n || std::memcmp(m_at, w, n) != 0)
                return false;
            m_at += n;
            return true;
        };
        switch (*m_at) {
        case 't': return word("true");
        case 'f': return word("false");
        case 'n': return word("null");
        default: break;
        }
        auto digit = [this] { return m_at != m_end && *m_at >= '0' && *m_at <= '9'; };
        if (*m_at == '-')
            ++m_at;
        if (!digit())
            return false;
        if (*m_at == '0')
            ++m_at;
        else
            while (digit())
                ++m_at;
        if (m_at != m_end && *m_at == '.') {
            ++m_at;
            if (!digit())
                return false;
            while (digit())
                ++m_at;
        }
        if (m_at != m_end && (*m_at == 'e' || *m_at == 'E')) {
            ++m_at;
            if (m_at != m_end && (*m_at == '+' || *m_at == '-'))
                ++m_at;
            if (!digit())
                return false;
            while (digit())
                ++m_at;
        }
        return true;
    }

    const char* m_at;
    const char* m_end;
    qsizetype m_lineSize;
    int m_pathCount;
    const Keys& m_keys;
    const std::array<int, JsonFields::kMaxPaths>& m_lengths;
    JsonFields::Values& m_values;
};

} // namespace

JsonFields::JsonFields(std::vector<std::vector<QByteArray>> paths)
    : m_paths(std::move(paths))
{
    if (m_paths.size() > std::size_t(kMaxPaths))
        m_paths.resize(std::size_t(kMaxPaths));
    for (std::size_t i = 0; i < m_paths.size(); ++i) {
        const auto& path = m_paths[i];
        // A path deeper than the reader compares is never found (its length cannot be reached).
        m_lengths[i] = path.size() <= std::size_t(kMaxKeys) ? int(path.size()) : -1;
        for (std::size_t d = 0; d < path.size() && d < std::size_t(kMaxKeys); ++d) {
            std::vector<Key>& keys = m_keys[d];
            auto same = std::find_if(keys.begin(), keys.end(), [&](const Key& k) {
                return QByteArrayView(k.data, k.size) == QByteArrayView(path[d]);
            });
            if (same == keys.end())
                same = keys.insert(keys.end(), Key{path[d].constData(), path[d].size(), 0});
            same->paths |= quint32(1) << i;
        }
    }
}

bool JsonFields::read(QByteArrayView line, Values& values) const
{
    values.found.fill(false);
    values.owned.clear();
    Reader reader(line, int(m_paths.size()), m_keys, m_lengths, values);
    return reader.document();
}
