/*
 * Checks the reading of a log line's time field into UTC seconds, and the form of it that is
 * shown.
 */
#include "client/log/LogTime.h"

#include <gtest/gtest.h>

namespace {

TEST(LogTime, ReadsTheFieldAndOrdersByUtc)
{
    // The three 06/May/2006 rows that parse are one moment, since 10:00 at +0200, 08:00 at +0000
    // and 03:30 at -0430 give the same UTC second, yet each shows its own clock time. A field
    // without a zone reads as UTC. One that does not parse is shown unchanged.
    const struct {
        const char* field;
        bool parses;
        qint64 utc;
        const char* shown;
    } cases[] = {
        {"01/Jan/1970:00:00:00 +0000", true, 0, "01/01/1970 00:00:00"},
        {"06/May/2006:10:00:00 +0200", true, 1146902400, "06/05/2006 10:00:00"},
        {"06/May/2006:08:00:00 +0000", true, 1146902400, "06/05/2006 08:00:00"},
        {"06/May/2006:03:30:00 -0430", true, 1146902400, "06/05/2006 03:30:00"},
        {"29/Feb/2024:23:59:59", true, 1709251199, "29/02/2024 23:59:59"},
        {"31/Dec/2026:12:00:00 +0100", true, 1798714800, "31/12/2026 12:00:00"},
        {"06/Mai/2006:10:00:00 +0200", false, 0, "06/Mai/2006:10:00:00 +0200"},
        {"06/May/2006 10:00:00 +0200", false, 0, "06/May/2006 10:00:00 +0200"},
        {"06/May/2006:24:00:00 +0200", false, 0, "06/May/2006:24:00:00 +0200"},
        {"06/May/2006:10:00:00 0200", false, 0, "06/May/2006:10:00:00 0200"},
        {"x", false, 0, "x"},
        {"", false, 0, ""},
    };
    for (const auto& c : cases) {
        const std::optional<LogTime> t = ParseLogTime(c.field);
        ASSERT_EQ(t.has_value(), c.parses) << c.field;
        if (t) {
            EXPECT_EQ(t->utcSeconds(), c.utc) << c.field;
        }
        EXPECT_EQ(ShownLogTime(c.field), QString::fromLatin1(c.shown)) << c.field;
    }
}

} // namespace
