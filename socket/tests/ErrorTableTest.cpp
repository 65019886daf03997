/*
 * Checks the lookups of the socket code against fixed expectations: number to text, errno value to
 * socket code, and the texts for component errors. Two parameterised suites run one test for each
 * row of their table, so a new case needs only a new row. Two plain tests at the end compare texts
 * that are easy to mix up and the parts of a SocketError.
 */
#include "socket/ErrorTable.h"
#include "socket/SocketError.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace {

struct DescriptionCase {
    const char* name;
    int code;
    const char* text;
};

// Test names and failure messages show the case by its name.
void PrintTo(const DescriptionCase& c, std::ostream* os) { *os << c.name; }

// The last three rows have no text of their own: 10059 lies between known codes, 0 is no error,
// and 40006 is a component number. They must give the fallback text and not that of a neighbouring
// code.
const DescriptionCase kDescriptions[] = {
    {"Refused", 10061, "Connection refused."},
    {"HostNotFound", 11001, "Host not found."},
    {"InvalidArgumentHasFullStop", 10022, "Invalid argument."},
    {"WouldBlock", 10035, "Resource temporarily unavailable."},
    {"AddressInUse", 10048, "Address already in use."},
    {"FamilyNotSupported", 10047, "Address family not supported by protocol family."},
    {"LastEntry", 11004, "Valid name, no data record of requested type."},
    {"GapInTable", 10059, "Unknown error."},
    {"Zero", 0, "Unknown error."},
    {"ComponentNumberIsNotSocketCode", 40006, "Unknown error."},
};

class ErrorDescriptionTest : public ::testing::TestWithParam<DescriptionCase> {};

TEST_P(ErrorDescriptionTest, MatchesTable)
{
    EXPECT_EQ(ErrorDescription(GetParam().code), QString::fromLatin1(GetParam().text));
}

// The row's name becomes part of the test name, so gtest needs it to be unique in the table and
// made of letters and digits.
INSTANTIATE_TEST_SUITE_P(Codes, ErrorDescriptionTest, ::testing::ValuesIn(kDescriptions),
                         [](const auto& info) { return std::string(info.param.name); });

struct ErrnoCase {
    const char* name;
    int err;
    int code;
};

// Test names and failure messages show the case by its name.
void PrintTo(const ErrnoCase& c, std::ostream* os) { *os << c.name; }

// ECONNRESET and EPIPE both give 10054, so a code cannot be turned back into one errno value.
const ErrnoCase kErrnoCases[] = {
    {"Refused", ECONNREFUSED, 10061}, {"WouldBlock", EAGAIN, 10035},
    {"InProgress", EINPROGRESS, 10036}, {"AddressInUse", EADDRINUSE, 10048},
    {"Reset", ECONNRESET, 10054},     {"BrokenPipe", EPIPE, 10054},
    {"TimedOut", ETIMEDOUT, 10060},   {"TooManyFiles", EMFILE, 10024},
    {"Unreachable", EHOSTUNREACH, 10065}, {"CannotAssign", EADDRNOTAVAIL, 10049},
};

class ErrnoMappingTest : public ::testing::TestWithParam<ErrnoCase> {};

TEST_P(ErrnoMappingTest, MapsToSocketCode)
{
    EXPECT_EQ(SocketCodeFromErrno(GetParam().err), GetParam().code);
}

INSTANTIATE_TEST_SUITE_P(Errno, ErrnoMappingTest, ::testing::ValuesIn(kErrnoCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace

TEST(ErrorTable, TheTwoInvalidArgumentTextsDiffer)
{
    // The texts are compared in full because they differ in small ways: 10022 gives "Invalid
    // argument." with a full stop, InvalidArgumentText() gives it without one.
    EXPECT_EQ(ComponentErrorText(40014),
              "The argument passed to a function was not in the correct format or in the specified range.");
    EXPECT_EQ(InvalidArgumentText(), "Invalid argument");
    EXPECT_EQ(ErrorDescription(10022), "Invalid argument.");
    EXPECT_EQ(ComponentErrorText(40020), "Invalid operation at current state");
    EXPECT_EQ(ComponentErrorText(40018), "Unsupported variant type.");
    EXPECT_EQ(ComponentErrorText(7), "Out of memory");
}

TEST(ErrorTable, SocketErrorCarriesItsParts)
{
    const SocketError error(10061, QStringLiteral("CSocketMaster.PostSocket"),
                            QStringLiteral("Connection refused."));
    EXPECT_EQ(error.number(), 10061);
    EXPECT_EQ(error.source(), "CSocketMaster.PostSocket");
    EXPECT_EQ(error.description(), "Connection refused.");
    // EXPECT_STREQ compares the characters; EXPECT_EQ on what() would compare pointers.
    EXPECT_STREQ(error.what(), "10061 Connection refused. (CSocketMaster.PostSocket)");
}
