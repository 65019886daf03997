/*
 * Checks the cutting of an arguments string and the option lookup with tables of cases. Most rows
 * are literal command lines sent through cutArguments() or fromString(); the last test hands a
 * finished list to the constructor instead. Each row's name is printed when its check fails.
 */
#include "client/settings/CommandLine.h"

#include <gtest/gtest.h>

namespace {

struct CutCase {
    const char* name;
    const char* line;
    QStringList arguments;
};

// Holds the edges of the cutting rules: runs of blanks give no empty arguments, while empty quotes
// do give one. A quote inside a plain argument is dropped without starting a quoted one, so a"b c
// becomes "ab" and "c".
TEST(CommandLine, CutsArgumentsAtBlanksAndQuotes)
{
    const CutCase cases[] = {
        {"empty", "", {}},
        {"blanks only", "    ", {}},
        {"plain", "-i site.hvp -c", {"-i", "site.hvp", "-c"}},
        {"extra blanks", "  -i    a  ", {"-i", "a"}},
        {"quoted with blanks", R"(-i "/home/ana/my site.hvp" -c)", {"-i", "/home/ana/my site.hvp", "-c"}},
        {"quote still open at the end", R"(-i "open path)", {"-i", "open path"}},
        {"empty quotes", R"(-i "" -c)", {"-i", "", "-c"}},
        {"quote inside a plain argument", R"(a"b c)", {"ab", "c"}},
        {"quoted next to plain", R"("a b"c)", {"a b", "c"}},
    };
    for (const CutCase& c : cases)
        EXPECT_EQ(CommandLine::cutArguments(QString::fromUtf8(c.line)), c.arguments) << c.name;
}

struct LookupCase {
    const char* name;
    const char* line;
    const char* option;
    QStringList values;   // empty: option missing
};

// Covers the two option signs, the letter case and the line between a slash option and a path. In
// "-i a /c" the "/c" ends the values, while "/a.hvp" is a value because of its dot.
TEST(CommandLine, OptionLookup)
{
    const LookupCase cases[] = {
        {"dash", "-i a.hvp -c", "i", {"a.hvp"}},
        {"upper case", "-I a.hvp", "i", {"a.hvp"}},
        {"slash", "/i a.hvp", "i", {"a.hvp"}},
        {"slash upper case", "/I a.hvp", "I", {"a.hvp"}},
        {"absolute path is a value", "-i /home/ana/a.hvp -c", "i", {"/home/ana/a.hvp"}},
        {"path in the root folder", "-i /a.hvp", "i", {"/a.hvp"}},
        {"quoted path", R"(-i "/home/ana/my site.hvp" -c)", "i", {"/home/ana/my site.hvp"}},
        {"several values", "-i a b -c", "i", {"a", "b"}},
        {"no values", "-c -i", "c", {""}},
        {"value stops at slash option", "-i a /c", "i", {"a"}},
        {"missing", "-i a", "c", {}},
        {"first match wins", "-i a -i b", "i", {"a"}},
        {"single dash is no option", "- i", "i", {}},
        {"longer name", "-connect x", "c", {}},
        {"blanks in a quoted option name", R"("-i " a)", "i", {"a"}},
    };
    for (const LookupCase& c : cases) {
        const CommandLine cl = CommandLine::fromString(QString::fromUtf8(c.line));
        EXPECT_EQ(cl.optionValues(QString::fromLatin1(c.option)), c.values) << c.name;
        // An option without values still yields one empty value, so an empty list in the row can
        // only mean that the option is missing. That lets the same column give the expected
        // hasOption() result.
        EXPECT_EQ(cl.hasOption(QString::fromLatin1(c.option)), !c.values.isEmpty()) << c.name;
    }
}

// The path with a blank stays one argument because the constructor does no cutting. The same text
// without quotes would reach fromString() as "/home/ana/my" and "site.hvp".
TEST(CommandLine, ArgumentsFromTheShellAreTakenAsTheyAre)
{
    const CommandLine cl(QStringList{"-i", "/home/ana/my site.hvp", "-c"});
    EXPECT_EQ(cl.optionValues(QStringLiteral("i")), QStringList{"/home/ana/my site.hvp"});
    EXPECT_TRUE(cl.hasOption(QStringLiteral("c")));
}

} // namespace
