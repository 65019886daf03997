/*
 * Runs a table of argument lists through parseCommandLine and compares the resulting mode, one
 * test per row. The lists hold what follows the program name, so an empty list stands for a plain
 * start.
 */
#include "service/host/CommandLine.h"

#include <gtest/gtest.h>

using hv::host::RunMode;

namespace {

struct Case {
    const char* name;
    QStringList args;
    RunMode mode;
};

// Names the case in CTest listings instead of dumping its bytes.
void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

class CommandLineTest : public ::testing::TestWithParam<Case> {};

TEST_P(CommandLineTest, namesTheMode)
{
    EXPECT_EQ(hv::host::parseCommandLine(GetParam().args), GetParam().mode);
}

// The rows pin down exact matching: letter case is ignored for the service switches, but blanks
// are not trimmed and a second word spoils a valid first one. So "-InStAlL" gives Install, while
// "-install " and "-install now" give Invalid.
const Case kCases[] = {
    {"nothing_is_stand_alone", {}, RunMode::StandAlone},
    {"install", {"-install"}, RunMode::Install},
    {"install_in_capitals", {"-INSTALL"}, RunMode::Install},
    {"install_mixed_case", {"-InStAlL"}, RunMode::Install},
    {"uninstall", {"-uninstall"}, RunMode::Uninstall},
    {"service", {"-Service"}, RunMode::Service},
    {"install_with_a_further_word", {"-install", "now"}, RunMode::Invalid},
    {"install_twice", {"-install", "-install"}, RunMode::Invalid},
    {"install_with_trailing_blank", {"-install "}, RunMode::Invalid},
    {"install_with_leading_blank", {" -install"}, RunMode::Invalid},
    {"double_dash_install", {"--install"}, RunMode::Invalid},
    {"slash_install", {"/install"}, RunMode::Invalid},
    {"one_empty_word", {""}, RunMode::Invalid},
    {"unknown_word", {"start"}, RunMode::Invalid},
    {"help", {"--help"}, RunMode::Help},
    {"version", {"--version"}, RunMode::Version},
    {"help_with_a_further_word", {"--help", "-install"}, RunMode::Invalid},
    {"single_dash_help", {"-help"}, RunMode::Invalid},
    {"qt_option_is_no_switch", {"-platform", "offscreen"}, RunMode::Invalid},
};

// The row name becomes part of the test name, so it must be unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Table, CommandLineTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
