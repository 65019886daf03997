/*
 * Writes and reads the two one-line messages that settle which extras a connection uses. Both
 * readers cut their line through wordsOf, and grantFor turns a parsed announcement into the set
 * that answer spells out. The window carries the rest: without it announcement gives no line at
 * all, and answer and parseAnswer drop the other words. No state is kept between calls.
 */
#include "protocol/Capabilities.h"

#include <QList>

namespace protocol {

namespace {

std::optional<QList<QByteArray>> wordsOf(QByteArrayView line, const char* lead)
{
    if (line.size() > kMaxCapabilityLine || !line.endsWith('\n'))
        return std::nullopt;
    // Lower-casing here makes every later comparison ignore case, so `lead` must itself be
    // lower-case.
    const QByteArray text = line.chopped(1).toByteArray().toLower();
    const QList<QByteArray> words = text.simplified().split(' ');
    if (words.isEmpty() || words.first() != lead)
        return std::nullopt;
    return words.mid(1);
}

std::optional<qint64> creditOf(const QByteArray& word)
{
    // "window=<digits>"
    const QByteArray digits = word.mid(7);
    // Ten digits hold kMaxCredit (1073741824) and cannot overflow a qint64; an eleventh is refused
    // even when it is a leading zero.
    if (digits.isEmpty() || digits.size() > 10)
        return std::nullopt;
    for (char c : digits)
        if (c < '0' || c > '9')
            return std::nullopt;
    const qint64 credit = digits.toLongLong();
    if (credit < 1 || credit > kMaxCredit)
        return std::nullopt;
    return credit;
}

}  // namespace

QByteArray announcement(const Capabilities& wanted)
{
    // The empty result means there is nothing to send.
    if (!wanted.window)
        return QByteArray();
    QByteArray line = QByteArray(kAnnounceWord) + " window=" + QByteArray::number(wanted.credit);
    if (wanted.zlib)
        line += " zlib";
    if (wanted.since)
        line += " since";
    if (wanted.follow)
        line += " follow";
    return line + '\n';
}

QByteArray answer(const Capabilities& granted)
{
    QByteArray line(kAnswerWord);
    if (granted.window) {
        line += " window";
        if (granted.zlib)
            line += " zlib";
        if (granted.since)
            line += " since";
        if (granted.follow)
            line += " follow";
    }
    return line + '\n';
}

std::optional<Capabilities> parseAnnouncement(QByteArrayView line)
{
    const auto words = wordsOf(line, kAnnounceWord);
    if (!words)
        return std::nullopt;
    Capabilities c;
    for (const QByteArray& w : *words) {
        if (w.startsWith("window=")) {
            const std::optional<qint64> credit = creditOf(w);
            // One bad credit refuses the whole line, not just its word; of several good ones the
            // last counts.
            if (!credit)
                return std::nullopt;
            c.window = true;
            c.credit = *credit;
        } else if (w == "zlib") {
            c.zlib = true;
        } else if (w == "since") {
            c.since = true;
        } else if (w == "follow") {
            c.follow = true;
        }
    }
    return c;
}

std::optional<Capabilities> parseAnswer(QByteArrayView line)
{
    const auto words = wordsOf(line, kAnswerWord);
    if (!words)
        return std::nullopt;
    Capabilities c;
    for (const QByteArray& w : *words) {
        c.window = c.window || w == "window";
        c.zlib = c.zlib || w == "zlib";
        c.since = c.since || w == "since";
        c.follow = c.follow || w == "follow";
    }
    // Done after the loop so that word order does not matter: "will window follow" ends without
    // follow, "will window follow since" keeps it.
    c.follow = c.follow && c.since;
    // "will zlib" thus equals a plain "will": a valid answer granting nothing, unlike the nullopt
    // of a malformed line.
    if (!c.window)
        return Capabilities{};
    return c;
}

Capabilities grantFor(const Capabilities& announced, bool zlibAvailable)
{
    Capabilities g;
    if (!announced.window || announced.credit <= 0)
        return g;
    g.window = true;
    // Kept for the granting side, since the answer line carries no number.
    g.credit = announced.credit;
    g.zlib = announced.zlib && zlibAvailable;
    g.since = announced.since;
    g.follow = announced.follow && announced.since;
    return g;
}

}  // namespace protocol
