#include "client/log/DetectLogFormat.h"

#include <vector>

namespace {

// How many of the first `maxLines` non-empty lines each format explains.
std::vector<int> countExplained(QByteArrayView text, int maxLines, const std::vector<LogFormatPtr>& candidates,
                                int* looked)
{
    std::vector<int> counts(candidates.size(), 0);
    *looked = 0;
    qsizetype at = 0;
    while (at < text.size() && *looked < maxLines) {
        qsizetype end = text.indexOf('\n', at);
        if (end < 0)
            end = text.size();
        QByteArrayView line = text.sliced(at, end - at);
        at = end + 1;
        if (line.endsWith('\r'))
            line.chop(1);
        const QByteArrayView trimmed = line.trimmed();
        if (trimmed.isEmpty())
            continue;
        ++*looked;
        // A JSON line is no other format's and the reverse: skip the readers that cannot match.
        const bool json = trimmed.startsWith('{');
        for (std::size_t i = 0; i < candidates.size(); ++i) {
            const LogFormat& f = *candidates[i];
            if ((f.kind() == LogFormat::Kind::Json) != json && f.kind() != LogFormat::Kind::W3c)
                continue;
            if (f.explains(line))
                ++counts[i];
        }
    }
    return counts;
}

} // namespace

LogFormatGuess DetectLogFormat(QByteArrayView text, int maxLines)
{
    std::vector<LogFormatPtr> candidates;
    for (const QString& name : LogFormat::builtInNames()) {
        const LogFormatPtr f = LogFormat::builtIn(name);
        if (!f->needsColumns())
            candidates.push_back(f);
    }
    LogFormatGuess guess;
    guess.format = LogFormat::combined();
    std::vector<int> counts = countExplained(text, maxLines, candidates, &guess.looked);
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        if (counts[i] > guess.explained) {
            guess.explained = counts[i];
            guess.format = candidates[i];
        }
    }
    if (guess.explained == guess.looked && guess.looked > 0)
        return guess;   // every line explained: no need to look through the whole log for "#Fields:"
    // W3C columns come from the first "#Fields:" line wherever it is (a tail may begin after the
    // header, and a restart writes it again later).
    const QByteArrayView fields = W3cColumns::findFieldsLine(text);
    if (fields.isEmpty())
        return guess;
    const LogFormatPtr w3c = LogFormat::w3c(fields);
    int looked = 0;
    const int explained = countExplained(text, maxLines, {w3c}, &looked).front();
    if (explained > guess.explained) {
        guess.explained = explained;
        guess.format = w3c;
    }
    return guess;
}
