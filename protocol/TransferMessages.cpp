/*
 * Writes and reads the header lines of a negotiated transfer. The writers join a word and its
 * fields with single blanks and close the line with LF; a data message's body follows directly.
 * The parsers for fetch, credit and transfer lines share one splitter that enforces the form of
 * the line, then check the number and range of the fields themselves. A refused line gives an
 * empty optional, not a partly filled struct. No state is kept between calls.
 */
#include "protocol/TransferMessages.h"

#include <QList>

#include <zlib.h>

namespace protocol {

namespace {

// The words of a line "<lead> ...\n" (lead compared exactly), or nothing.
std::optional<QList<QByteArrayView>> wordsOf(QByteArrayView line, QByteArrayView lead)
{
    // The LF counts towards the limit and must be present, so callers hand over a complete line.
    // The words returned are views into it and live no longer than its bytes.
    if (line.size() > kMaxHeaderLine || !line.endsWith('\n'))
        return std::nullopt;
    line.chop(1);
    QList<QByteArrayView> words;
    qsizetype start = 0;
    // Going one step past the last byte closes the final word too. An empty line or a doubled
    // blank meets i == start and is refused.
    for (qsizetype i = 0; i <= line.size(); ++i) {
        if (i == line.size() || line[i] == ' ') {
            if (i == start)
                return std::nullopt;  // one blank between words, none at either end
            words.append(line.sliced(start, i - start));
            start = i + 1;
        }
    }
    if (words.isEmpty() || words.first() != lead)
        return std::nullopt;
    // A lead word alone leaves an empty list, which is not a refusal: parseFetch reads it as a
    // request for the whole tail.
    words.removeFirst();
    return words;
}

}  // namespace

// Decimal digits only, no sign, at most 18 of them (fits a qint64 with room).
std::optional<qint64> parseCount(QByteArrayView text)
{
    if (text.isEmpty() || text.size() > 18)
        return std::nullopt;
    qint64 value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        // "12" goes 1, then 1 * 10 + 2 = 12. Leading zeros pass, so "007" is 7.
        value = value * 10 + (c - '0');
    }
    return value;
}

bool isIdentity(QByteArrayView text)
{
    if (text.isEmpty() || text.size() > kMaxIdentity)
        return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || c == '.' || c == '-'))
            return false;
    return true;
}

quint32 checksum(QByteArrayView bytes)
{
    return quint32(::crc32_z(::crc32_z(0, nullptr, 0), reinterpret_cast<const Bytef*>(bytes.data()),
                             std::size_t(bytes.size())));
}

QByteArray fetchMessage(const FetchRequest& request)
{
    if (!request.since)
        return QByteArray(kFetchWord) + '\n';
    QByteArray line = QByteArray(kFetchWord) + ' ' + QByteArray::number(request.end) + ' ' + request.identity;
    // A length of 0 is still written; only a negative one omits the pair. The sum goes out in
    // lower-case hex without padding, 255 as "ff", and parseFetch takes no upper-case digits.
    if (request.sumLength >= 0)
        line += ' ' + QByteArray::number(request.sumLength) + ' ' + QByteArray::number(request.sum, 16);
    return line + '\n';
}

std::optional<FetchRequest> parseFetch(QByteArrayView line)
{
    const auto words = wordsOf(line, kFetchWord);
    if (!words)
        return std::nullopt;
    if (words->isEmpty())
        return FetchRequest{};
    // Three words would be a checksum length without its sum.
    if (words->size() != 2 && words->size() != 4)
        return std::nullopt;
    const std::optional<qint64> end = parseCount(words->at(0));
    if (!end || !isIdentity(words->at(1)))
        return std::nullopt;
    FetchRequest request{true, *end, words->at(1).toByteArray()};
    if (words->size() == 4) {
        const std::optional<qint64> length = parseCount(words->at(2));
        const QByteArrayView hex = words->at(3);
        // The sum covers bytes before the end offset, so it cannot cover more than that offset.
        // Eight hex digits just fill the 32 bits of the sum.
        if (!length || *length > kMaxSumLength || *length > *end || hex.isEmpty() || hex.size() > 8)
            return std::nullopt;
        quint32 sum = 0;
        for (char c : hex) {
            const int digit = (c >= '0' && c <= '9') ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : -1;
            if (digit < 0)
                return std::nullopt;
            sum = sum * 16 + quint32(digit);
        }
        request.sumLength = *length;
        request.sum = sum;
    }
    return request;
}

QByteArray creditMessage(qint64 bytes)
{
    return QByteArray(kCreditWord) + ' ' + QByteArray::number(bytes) + '\n';
}

std::optional<qint64> parseCredit(QByteArrayView line)
{
    const auto words = wordsOf(line, kCreditWord);
    if (!words || words->size() != 1)
        return std::nullopt;
    const std::optional<qint64> bytes = parseCount(words->at(0));
    if (!bytes || *bytes == 0)
        return std::nullopt;
    return bytes;
}

QByteArray transferMessage(const TransferHeader& h)
{
    return QByteArray(kTransferWord) + (h.added ? " added " : " whole ") + QByteArray::number(h.first) + ' ' +
           QByteArray::number(h.from) + ' ' + QByteArray::number(h.end) + ' ' + h.identity + '\n';
}

std::optional<TransferHeader> parseTransfer(QByteArrayView line)
{
    const auto words = wordsOf(line, kTransferWord);
    if (!words || words->size() != 5)
        return std::nullopt;
    TransferHeader h;
    if (words->at(0) == "added")
        h.added = true;
    else if (words->at(0) != "whole")
        return std::nullopt;
    const std::optional<qint64> first = parseCount(words->at(1));
    const std::optional<qint64> from = parseCount(words->at(2));
    const std::optional<qint64> end = parseCount(words->at(3));
    if (!first || !from || !end || !isIdentity(words->at(4)))
        return std::nullopt;
    // A whole transfer starts the copy; an added one may start it past its bytes (the follow stream
    // keeps the newest), but never past its end.
    if (*from > *end || *first > *end || (!h.added && *first != *from))
        return std::nullopt;
    h.first = *first;
    h.from = *from;
    h.end = *end;
    h.identity = words->at(4).toByteArray();
    return h;
}

QByteArray dataMessage(qint64 offset, QByteArrayView raw)
{
    QByteArray m = QByteArray(kDataWord) + ' ' + QByteArray::number(offset) + ' ' + QByteArray::number(raw.size()) + '\n';
    m.append(raw);
    return m;
}

QByteArray deflatedMessage(qint64 offset, qsizetype length, QByteArrayView packed)
{
    // Two lengths are needed: the raw one tells how far the log advances, the packed one how many
    // body bytes follow the line.
    QByteArray m = QByteArray(kDeflatedWord) + ' ' + QByteArray::number(offset) + ' ' + QByteArray::number(length) +
                   ' ' + QByteArray::number(packed.size()) + '\n';
    m.append(packed);
    return m;
}

QByteArray doneMessage(qint64 end)
{
    return QByteArray(kDoneWord) + ' ' + QByteArray::number(end) + '\n';
}

}  // namespace protocol
