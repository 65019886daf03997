/*
 * Finds a needle by comparing bytes, folding only A to Z, so no line is decoded during the scan.
 * find turns the start position into a byte offset, lets findBytes search, and maps both ends of
 * the hit back to line and column. RawFindJob calls findBytes directly, one slice at a time.
 */
#include "client/rawview/RawTextSearch.h"

#include "client/rawview/RawLineText.h"

#include <array>

namespace RawTextSearch {
namespace {

constexpr unsigned char fold(unsigned char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}

// The caller must ensure that as many bytes as the needle has are readable at `at`.
bool equalAt(const unsigned char* at, const QByteArray& foldedNeedle)
{
    for (qsizetype i = 0; i < foldedNeedle.size(); ++i) {
        if (fold(at[i]) != static_cast<unsigned char>(foldedNeedle[i]))
            return false;
    }
    return true;
}

QByteArray folded(QByteArrayView needle)
{
    QByteArray out(needle.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < needle.size(); ++i)
        out[i] = static_cast<char>(fold(static_cast<unsigned char>(needle[i])));
    return out;
}

} // namespace

qsizetype findBytes(QByteArrayView haystack, QByteArrayView needle, qsizetype from, Direction direction)
{
    const qsizetype n = needle.size();
    const qsizetype size = haystack.size();
    if (n == 0 || n > size)
        return -1;
    const QByteArray pattern = folded(needle);
    const auto* data = reinterpret_cast<const unsigned char*>(haystack.data());
    if (direction == Direction::Forward) {
        // Horspool: shifts by the folded byte under the pattern's last position.
        std::array<qsizetype, 256> shift;
        shift.fill(n);
        // The last position is left out, so no shift is 0. For "error", e gives 4, r gives 2 (its
        // later place wins), o gives 1 and other bytes the full 5.
        for (qsizetype i = 0; i + 1 < n; ++i)
            shift[static_cast<unsigned char>(pattern[i])] = n - 1 - i;
        const auto last = static_cast<unsigned char>(pattern[n - 1]);
        for (qsizetype at = std::max<qsizetype>(from, 0); at + n <= size;) {
            const unsigned char c = fold(data[at + n - 1]);
            if (c == last && equalAt(data + at, pattern))
                return at;
            at += shift[c];
        }
        return -1;
    }
    // Backwards: the mirror of the above, shifting by the byte under the pattern's first position.
    std::array<qsizetype, 256> shift;
    shift.fill(n);
    // Position 0 is left out, and running downwards lets the place nearest the front win: "error"
    // gives o 3 and r 1.
    for (qsizetype i = n - 1; i > 0; --i)
        shift[static_cast<unsigned char>(pattern[i])] = i;
    const auto first = static_cast<unsigned char>(pattern[0]);
    // `from` is exclusive, so the first candidate is the byte before it.
    for (qsizetype at = std::min(from, size) - 1; at >= 0;) {
        if (at + n <= size) {
            const unsigned char c = fold(data[at]);
            if (c == first && equalAt(data + at, pattern))
                return at;
            at -= shift[c];
        } else {
            // The needle would run past the end: jump to the last place it fits, 6 for size 10 and
            // length 4. The check for n > size above keeps this from going negative.
            at = size - n;
        }
    }
    return -1;
}

TextPosition positionOf(const LogSnapshot& snapshot, qsizetype offset)
{
    const qsizetype line = snapshot.lineAt(offset);
    return {line, RawLineText::columnOfByte(snapshot.line(line), offset - snapshot.lineStart(line))};
}

qsizetype offsetOf(const LogSnapshot& snapshot, TextPosition position)
{
    // A line past the end maps to the end of the text, so a forward search finds nothing and a
    // backward one covers the whole log.
    if (position.line >= snapshot.lineCount())
        return snapshot.text().size();
    const qsizetype line = std::max<qsizetype>(position.line, 0);
    return snapshot.lineStart(line) + RawLineText::byteOfColumn(snapshot.line(line), position.column);
}

std::optional<Match> find(const LogSnapshot& snapshot, const QString& needle, TextPosition from, Direction direction)
{
    const QByteArray bytes = needle.toUtf8();
    if (bytes.isEmpty())
        return std::nullopt;
    const qsizetype at = findBytes(snapshot.text(), bytes, offsetOf(snapshot, from), direction);
    if (at < 0)
        return std::nullopt;
    return Match{positionOf(snapshot, at), positionOf(snapshot, at + bytes.size())};
}

} // namespace RawTextSearch
