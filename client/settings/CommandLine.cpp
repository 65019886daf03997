/*
 * Cuts an arguments string into a list and answers option lookups by scanning that list from the
 * front. fromString() passes its text through cutArguments(), while the constructor keeps a list
 * already cut as it is. Both lookups go through indexOfOption(), which compares names without
 * their first character and in lower case. Quotes are gone after the cut, so a quoted "-i" is
 * still an option.
 */
#include "client/settings/CommandLine.h"

CommandLine::CommandLine(QStringList arguments)
    : m_arguments(std::move(arguments))
{
}

CommandLine CommandLine::fromString(const QString& arguments)
{
    return CommandLine(cutArguments(arguments));
}

QStringList CommandLine::cutArguments(const QString& arguments)
{
    QStringList out;
    const qsizetype n = arguments.size();
    qsizetype i = 0;
    while (i < n) {
        if (arguments.at(i) == QLatin1Char(' ')) {
            ++i;
            continue;
        }
        const bool quoted = arguments.at(i) == QLatin1Char('"');
        const QChar end = quoted ? QLatin1Char('"') : QLatin1Char(' ');
        const qsizetype start = quoted ? i + 1 : i;
        qsizetype stop = start;
        while (stop < n && arguments.at(stop) != end)
            ++stop;
        // With a quote never closed, stop has reached the end of the string and the argument is
        // everything after the quote.
        QString argument = arguments.mid(start, stop - start);
        if (!quoted)
            argument.remove(QLatin1Char('"'));
        out << argument;
        // Steps over the closing quote or blank. No blank is needed after a closing quote: "a b"c
        // gives "a b" and then "c".
        i = stop + 1;
    }
    return out;
}

bool CommandLine::isOption(const QString& argument)
{
    if (argument.size() < 2)
        return false;
    if (argument.startsWith(QLatin1Char('-')))
        return true;
    if (!argument.startsWith(QLatin1Char('/')))
        return false;
    const QStringView name = QStringView(argument).sliced(1);
    // "/i" passes, while "/home/ana/a.hvp" fails on the second "/" and "/a.hvp" on the dot, so
    // both stay usable as values.
    return !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('.'));
}

QString CommandLine::optionName(const QString& argument)
{
    return argument.mid(1).trimmed().toLower();
}

qsizetype CommandLine::indexOfOption(const QString& name) const
{
    const QString wanted = name.trimmed().toLower();
    for (qsizetype i = 0; i < m_arguments.size(); ++i) {
        if (isOption(m_arguments.at(i)) && optionName(m_arguments.at(i)) == wanted)
            return i;
    }
    return -1;
}

bool CommandLine::hasOption(const QString& name) const
{
    return indexOfOption(name) >= 0;
}

QStringList CommandLine::optionValues(const QString& name) const
{
    const qsizetype at = indexOfOption(name);
    if (at < 0)
        return {};
    QStringList values;
    for (qsizetype i = at + 1; i < m_arguments.size(); ++i) {
        const QString& argument = m_arguments.at(i);
        if (argument.startsWith(QLatin1Char('-')) || isOption(argument))
            break;
        values << argument;
    }
    // The one empty value tells an option given without values from a missing one, which returned
    // an empty list above.
    if (values.isEmpty())
        values << QString();
    return values;
}
