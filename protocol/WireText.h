// The byte rules every reader of the wire shares: which bytes count as blanks between messages and how
// words are compared without regard to case (ASCII letters only; other bytes pass as they are). Pure;
// any thread.
#pragma once

#include <QByteArrayView>

namespace protocol {

constexpr char foldCase(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

constexpr bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

enum class WordMatch { No, Partial, Full };

// Whether `bytes` from `pos` on start with `word` (written in lower case), compared without case;
// Partial when the bytes end before the word does and agree so far.
inline WordMatch matchWord(QByteArrayView bytes, qsizetype pos, QByteArrayView word)
{
    for (qsizetype k = 0; k < word.size(); ++k) {
        if (pos + k >= bytes.size())
            return WordMatch::Partial;
        if (foldCase(bytes[pos + k]) != word[k])
            return WordMatch::No;
    }
    return WordMatch::Full;
}

// A greeting ("helo ... Ready") runs through its "Ready", which must end within this many bytes of
// the greeting's start.
inline constexpr qsizetype kMaxGreeting = 1024;

// Where the greeting that starts `bytes` ends (after its "Ready"); 0 while more bytes may complete it,
// -1 when it cannot be a greeting any more.
inline qsizetype greetingEnd(QByteArrayView bytes)
{
    constexpr QByteArrayView ready("ready");
    const qsizetype limit = qMin(bytes.size(), kMaxGreeting);
    for (qsizetype i = 4; i + ready.size() <= limit; ++i)
        if (matchWord(bytes, i, ready) == WordMatch::Full)
            return i + ready.size();
    return bytes.size() >= kMaxGreeting ? -1 : 0;
}

}  // namespace protocol
