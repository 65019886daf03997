#include "client/log/DetectLogFormat.h"

#include <array>
#include <vector>

LogFormatGuess DetectLogFormat(QByteArrayView text, int maxLines)
{
    std::vector<LogFormatPtr> candidates;
    for (const QString& name : LogFormat::builtInNames()) {
        const LogFormatPtr f = LogFormat::builtIn(name);
        candidates.push_back(f->needsColumns() ? f->withColumnsFrom(text) : f);
    }
    std::vector<int> counts(candidates.size(), 0);
    int looked = 0;
    qsizetype at = 0;
    while (at < text.size() && looked < maxLines) {
        qsizetype end = text.indexOf('\n', at);
        if (end < 0)
            end = text.size();
        QByteArrayView line = text.sliced(at, end - at);
        at = end + 1;
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.trimmed().isEmpty())
            continue;
        ++looked;
        // A JSON line is no other format's and the reverse: skip the readers that cannot match.
        const bool json = line.trimmed().startsWith('{');
        for (std::size_t i = 0; i < candidates.size(); ++i) {
            const LogFormat& f = *candidates[i];
            if ((f.kind() == LogFormat::Kind::Json) != json && f.kind() != LogFormat::Kind::W3c)
                continue;
            if (f.explains(line))
                ++counts[i];
        }
    }
    LogFormatGuess guess;
    guess.format = LogFormat::combined();
    guess.looked = looked;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        if (counts[i] > guess.explained) {
            guess.explained = counts[i];
            guess.format = candidates[i];
        }
    }
    return guess;
}
