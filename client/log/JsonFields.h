// Values out of a log line that is one JSON object (Caddy, nginx with escape=json): a complete JSON
// reader (RFC 8259: objects, arrays, strings with every escape, numbers, literals, nesting) that
// validates the whole line and keeps only the values at the key paths asked for. It allocates nothing
// but the text of escaped strings. Pure; any thread.
//
// Rejected: QJsonDocument per line (a tree of QJsonValues and a UTF-16 copy of every string: a few
// microseconds a line, several times slower than this). The tests and the fuzz target hold this
// reader to QJsonDocument's reading.
#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <array>
#include <vector>

class JsonFields
{
public:
    static constexpr int kMaxPaths = 32;
    static constexpr int kMaxDepth = 256;   // deeper nesting is refused (the reader keeps a frame per level)

    // Each path is the keys from the outer object down to the value, e.g. {"request", "remote_ip"}.
    // A value that is an array gives its first element when that is no object or array (Caddy's
    // headers: "User-Agent": ["curl/8.0"]). At most kMaxPaths paths; further ones are ignored.
    explicit JsonFields(std::vector<std::vector<QByteArray>> paths);

    struct Values {
        // Per path: a string's text (escapes decoded), a number or literal as written; null and
        // absent leave it unset (`found` false). A key given twice: the last one counts.
        std::array<QByteArrayView, kMaxPaths> text;
        std::array<bool, kMaxPaths> found{};
        QByteArray owned;   // decoded strings live here (the views point into it)
    };

    // False when `line` is not exactly one JSON object (blanks around it aside).
    bool read(QByteArrayView line, Values& values) const;

    int pathCount() const { return int(m_paths.size()); }

    // The distinct keys of the paths at one depth, each with the paths that have it there (the keys
    // of m_paths, which own the bytes): a key read is compared only with the distinct keys of its length.
    struct Key {
        const char* data = nullptr;
        qsizetype size = 0;
        quint32 paths = 0;
    };
    static constexpr int kMaxKeys = 8;   // deeper paths are ignored
    // Where each length's keys begin among one depth's keys (sorted by length); keys of kLongKey
    // bytes or more share the last bucket.
    static constexpr int kLongKey = 40;
    using KeyStarts = std::array<quint8, kLongKey + 2>;
    using EndMasks = std::array<quint32, kMaxKeys + 1>;
    using KeyTable = std::array<std::array<Key, kMaxPaths>, kMaxKeys>;   // per depth, at most one key a path

private:
    std::vector<std::vector<QByteArray>> m_paths;
    KeyTable m_keys{};
    std::array<KeyStarts, kMaxKeys> m_keyStarts{};
    EndMasks m_endsAt{};   // per depth, the paths that end there
};
