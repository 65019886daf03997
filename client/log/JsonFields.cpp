#include "client/log/JsonFields.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

using Mask = std::uint32_t;

// Keys are a few bytes long: word loads (overlapping at the end) beat a call of memcmp.
[[gnu::always_inline]] inline bool sameBytes(const char* a, const char* b, qsizetype n)
{
    auto load8 = [](const char* p) {
        std::uint64_t v;
        std::memcpy(&v, p, 8);
        return v;
    };
    auto load4 = [](const char* p) {
        std::uint32_t v;
        std::memcpy(&v, p, 4);
        return v;
    };
    if (n >= 8) {
        for (qsizetype i = 0; i + 8 < n; i += 8) {
            if (load8(a + i) != load8(b + i))
                return false;
        }
        return load8(a + n - 8) == load8(b + n - 8);
    }
    if (n >= 4)
        return load4(a) == load4(b) && load4(a + n - 4) == load4(b + n - 4);
    for (qsizetype i = 0; i < n; ++i) {
        if (a[i] != b[i])
            return false;
    }
    return true;
}

// The first quote or backslash in [from, end), or end. Strings (agents, paths, referrers) are most
// of a JSON log line's bytes, so they are scanned sixteen bytes at a time where the machine can.
[[gnu::always_inline]] inline const char* quoteOrBackslash(const char* from, const char* end)
{
#ifdef __SSE2__
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    while (end - from >= 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
        const int hits = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(chunk, quote), _mm_cmpeq_epi8(chunk, backslash)));
        if (hits != 0)
            return from + __builtin_ctz(unsigned(hits));
        from += 16;
    }
#endif
    while (from != end && *from != '"' && *from != '\\')
        ++from;
    return from;
}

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

// Blanks between tokens: compact logs have none, so the first byte usually decides.
[[gnu::always_inline]] inline const char* skipBlanks(const char* p, const char* end)
{
    if (p != end && static_cast<unsigned char>(*p) > ' ')
        return p;
    while (p != end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r'))
        ++p;
    return p;
}

// Past a string from `p`, a backslash in it: the byte after its closing quote, or null when the
// rest is no valid string.
const char* escapedStringEnd(const char* p, const char* end)
{
    while (true) {
        if (p == end)
            return nullptr;
        if (*p == '"')
            return p + 1;
        if (*p == '\\') {
            if (++p == end)
                return nullptr;
            if (*p == 'u') {
                if (end - p < 5)
                    return nullptr;
                for (int i = 1; i <= 4; ++i) {
                    if (hexValue(p[i]) < 0)
                        return nullptr;
                }
                p += 4;
            } else if (*p == '\0' || !std::strchr("\"\\/bfnrt", *p)) {
                return nullptr;
            }
        }
        ++p;
    }
}

// Past a number, true, false or null beginning at `p` (not at the end), or null.
const char* scalarEnd(const char* p, const char* end)
{
    auto word = [&](const char* w, std::size_t n) {
        return std::size_t(end - p) >= n && std::memcmp(p, w, n) == 0 ? p + n : nullptr;
    };
    switch (*p) {
    case 't': return word("true", 4);
    case 'f': return word("false", 5);
    case 'n': return word("null", 4);
    default: break;
    }
    auto digit = [&] { return p != end && *p >= '0' && *p <= '9'; };
    if (*p == '-')
        ++p;
    if (!digit())
        return nullptr;
    if (*p == '0')
        ++p;
    else
        while (digit())
            ++p;
    if (p != end && *p == '.') {
        ++p;
        if (!digit())
            return nullptr;
        while (digit())
            ++p;
    }
    if (p != end && (*p == 'e' || *p == 'E')) {
        ++p;
        if (p != end && (*p == '+' || *p == '-'))
            ++p;
        if (!digit())
            return nullptr;
        while (digit())
            ++p;
    }
    return p;
}

// Reads one line without recursion: the open objects and arrays are a stack of frames, and the
// position lives in a local (a member would be reloaded after every store of a found value).
class Reader
{
public:
    using Keys = JsonFields::KeyTable;
    using KeyStarts = std::array<JsonFields::KeyStarts, JsonFields::kMaxKeys>;

    Reader(QByteArrayView line, int paths, const Keys& keys, const KeyStarts& keyStarts,
           const JsonFields::EndMasks& endsAt, JsonFields::Values& values)
        : m_begin(line.data())
        , m_end(line.data() + line.size())
        , m_pathCount(paths)
        , m_keys(keys)
        , m_keyStarts(keyStarts)
        , m_endsAt(endsAt)
        , m_values(values)
    {
    }

    bool document()
    {
        const char* const end = m_end;
        const char* p = skipBlanks(m_begin, end);
        if (p == end || *p != '{')
            return false;
        // An open object keeps the paths that lead into it; an open array the paths its first
        // element answers (when that is a string, number or literal: Caddy's header lists).
        struct Frame {
            Mask mask;
            Mask firstTargets;
            bool array;
        };
        std::array<Frame, JsonFields::kMaxDepth + 1> stack;
        int depth = 0;   // objects and arrays open around the value read next
        Mask mask = m_pathCount >= 32 ? ~Mask(0) : (Mask(1) << m_pathCount) - 1;
        Mask targets = mask & m_endsAt[0];
        while (true) {
            // One value, `depth` deep; `targets` are the paths that end at it.
            if (depth > JsonFields::kMaxDepth)
                return false;
            p = skipBlanks(p, end);
            if (p == end)
                return false;
            const char c = *p;
            if (c == '"') {
                const char* start = p + 1;
                const char* stop = quoteOrBackslash(start, end);
                if (stop == end)
                    return false;
                if (*stop == '"') {
                    p = stop + 1;
                    if (targets)
                        record(targets, QByteArrayView(start, stop - start));
                } else {
                    p = escapedStringEnd(stop, end);
                    if (!p)
                        return false;
                    if (targets)
                        record(targets, decode(start, p - 1));
                }
            } else if (c == '{' || c == '[') {
                unset(targets);
                Frame& frame = stack[std::size_t(depth++)];
                frame = Frame{mask & ~targets, targets, c == '['};
                p = skipBlanks(p + 1, end);
                if (p == end)
                    return false;
                if (*p != (c == '{' ? '}' : ']')) {
                    if (c == '{') {
                        p = key(p, frame.mask, depth - 1, mask);
                        if (!p)
                            return false;
                        targets = mask ? mask & m_endsAt[std::size_t(depth)] : 0;
                    } else {
                        mask = 0;
                        targets = frame.firstTargets;
                    }
                    continue;
                }
                ++p;   // empty
                --depth;
            } else {
                const char* stop = scalarEnd(p, end);
                if (!stop)
                    return false;
                if (c == 'n')
                    unset(targets);   // null
                else if (targets)
                    record(targets, QByteArrayView(p, stop - p));
                p = stop;
            }
            // After a value: close what ends here, then go on to the next key or element.
            while (true) {
                p = skipBlanks(p, end);
                if (depth == 0)
                    return p == end;
                if (p == end)
                    return false;
                const Frame& frame = stack[std::size_t(depth - 1)];
                if (*p == (frame.array ? ']' : '}')) {
                    ++p;
                    --depth;
                    continue;
                }
                if (*p != ',')
                    return false;
                ++p;
                if (frame.array) {
                    mask = 0;
                    targets = 0;   // only the first element counts
                } else {
                    p = key(p, frame.mask, depth - 1, mask);
                    if (!p)
                        return false;
                    targets = mask ? mask & m_endsAt[std::size_t(depth)] : 0;
                }
                break;
            }
        }
    }

private:
    // A key and its colon, in an object `level` deep whose paths are `mask`: the paths that go on
    // into its value are put in `next`. Null when the text is no key.
    [[gnu::always_inline]] const char* key(const char* p, Mask mask, int level, Mask& next)
    {
        const char* const end = m_end;
        p = skipBlanks(p, end);
        if (p == end || *p != '"')
            return nullptr;
        const char* start = p + 1;
        const char* stop = quoteOrBackslash(start, end);
        if (stop == end)
            return nullptr;
        QByteArrayView name(start, stop - start);
        qsizetype mark = -1;
        if (*stop == '"') {
            p = stop + 1;
        } else {
            p = escapedStringEnd(stop, end);
            if (!p)
                return nullptr;
            if (mask) {
                mark = m_values.owned.size();
                name = decode(start, p - 1);
            }
        }
        next = 0;
        if (mask && level < JsonFields::kMaxKeys) {
            const auto& keys = m_keys[std::size_t(level)];
            const auto& starts = m_keyStarts[std::size_t(level)];
            const std::size_t bucket = std::size_t(std::min<qsizetype>(name.size(), JsonFields::kLongKey));
            for (int j = starts[bucket]; j < starts[bucket + 1]; ++j) {
                const JsonFields::Key& k = keys[std::size_t(j)];
                if ((k.paths & mask) && k.size == name.size() && sameBytes(k.data, name.data(), k.size)) {
                    next = k.paths & mask;
                    break;
                }
            }
        }
        if (mark >= 0)
            m_values.owned.truncate(mark);   // a decoded key is needed only for the comparison
        p = skipBlanks(p, end);
        if (p == end || *p != ':')
            return nullptr;
        return p + 1;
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

    // The content of a validated string with escapes, appended to the owned text.
    QByteArrayView decode(const char* from, const char* to)
    {
        QByteArray& out = m_values.owned;
        // Decoded text is never longer than its escaped form, so after this it never grows and the
        // views into it stay valid.
        if (out.capacity() < (m_end - m_begin) + 1)
            out.reserve((m_end - m_begin) + 1);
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

    const char* m_begin;
    const char* m_end;
    int m_pathCount;
    const Keys& m_keys;
    const KeyStarts& m_keyStarts;
    const JsonFields::EndMasks& m_endsAt;
    JsonFields::Values& m_values;
};

} // namespace

JsonFields::JsonFields(std::vector<std::vector<QByteArray>> paths)
    : m_paths(std::move(paths))
{
    if (m_paths.size() > std::size_t(kMaxPaths))
        m_paths.resize(std::size_t(kMaxPaths));
    std::array<std::vector<Key>, kMaxKeys> keysAt;
    for (std::size_t i = 0; i < m_paths.size(); ++i) {
        const auto& path = m_paths[i];
        // A path deeper than the reader compares is never found (its length cannot be reached).
        if (path.size() <= std::size_t(kMaxKeys))
            m_endsAt[path.size()] |= quint32(1) << i;
        for (std::size_t d = 0; d < path.size() && d < std::size_t(kMaxKeys); ++d) {
            std::vector<Key>& keys = keysAt[d];
            auto same = std::find_if(keys.begin(), keys.end(), [&](const Key& k) {
                return QByteArrayView(k.data, k.size) == QByteArrayView(path[d]);
            });
            if (same == keys.end())
                same = keys.insert(keys.end(), Key{path[d].constData(), path[d].size(), 0});
            same->paths |= quint32(1) << i;
        }
    }
    // Each depth's keys in order of length, so a key read is compared only with those as long.
    for (std::size_t d = 0; d < keysAt.size(); ++d) {
        std::vector<Key>& keys = keysAt[d];
        const auto bucket = [](const Key& k) { return std::min<qsizetype>(k.size, kLongKey); };
        std::stable_sort(keys.begin(), keys.end(), [&](const Key& a, const Key& b) { return bucket(a) < bucket(b); });
        std::copy(keys.begin(), keys.end(), m_keys[d].begin());
        KeyStarts& starts = m_keyStarts[d];
        std::size_t j = 0;
        for (std::size_t b = 0; b < starts.size(); ++b) {
            while (j < keys.size() && std::size_t(bucket(keys[j])) < b)
                ++j;
            starts[b] = quint8(j);
        }
    }
}

bool JsonFields::read(QByteArrayView line, Values& values) const
{
    values.found.fill(false);
    if (!values.owned.isEmpty())
        values.owned.clear();
    Reader reader(line, int(m_paths.size()), m_keys, m_keyStarts, m_endsAt, values);
    return reader.document();
}
