// The client's command line: cutting an arguments string into arguments and looking options up
// ("-i" with a profile path, "-c"). Pure; any thread.
#pragma once

#include <QString>
#include <QStringList>

class CommandLine {
public:
    // Arguments already cut (the program's argv without the program itself).
    explicit CommandLine(QStringList arguments);
    // An arguments string, cut by cutArguments().
    static CommandLine fromString(const QString& arguments);

    // Blanks separate arguments; a double quote starts an argument that runs to the next double quote,
    // blanks included; any other character starts one that runs to the next blank. Double quotes are
    // never part of an argument.
    static QStringList cutArguments(const QString& arguments);

    // An option is "-name" or "/name". Since absolute paths also start with "/", an argument that
    // starts with "/" counts as an option only when its name holds no further "/" and no ".".
    static bool isOption(const QString& argument);
    static QString optionName(const QString& argument);

    bool hasOption(const QString& name) const;
    // The arguments after the first option of that name (compared in lower case), up to the next
    // option: none when the option is missing, one empty value when it has none.
    QStringList optionValues(const QString& name) const;

    const QStringList& arguments() const { return m_arguments; }

private:
    qsizetype indexOfOption(const QString& name) const;

    QStringList m_arguments;
};
