/*
 * Checks how a configuration is taken apart: parameter() strips the command word, keyValue() cuts
 * one value out of the rest, and parseTailLength() turns the text of a number into a qint32 or
 * refuses it.
 */
#include "protocol/ConfigMessage.h"
#include "protocol/Protocol.h"

#include <gtest/gtest.h>

using namespace protocol;

TEST(ConfigMessage, ParameterAndKeyLookup)
{
    const QByteArray params = protocol::parameter("\\cfg numb=4000;logp=/var/log/apache2/access.log;");
    EXPECT_EQ(params, QByteArray("numb=4000;logp=/var/log/apache2/access.log;"));
    EXPECT_EQ(keyValue(params, "logp"), QByteArray("/var/log/apache2/access.log"));
    EXPECT_EQ(keyValue(params, "numb"), QByteArray("4000"));
    EXPECT_EQ(protocol::parameter("\\cfg"), QByteArray());

    struct Case {
        const char* name;
        QByteArray text;
        QByteArray key;
        // nullopt means that the key or its closing semicolon is missing, while an empty value
        // means that there was nothing to read. The lookup is a plain search: in
        // "logp=/numb/x;numb=2;" the key "numb" is first found inside the path, the "/" after it
        // is skipped as if it were "=", and "x" comes back.
        std::optional<QByteArray> value;
    } cases[] = {
        {"blank text gives empty", "   ", "numb", QByteArray()},
        {"value not trimmed", "numb= 12 ;", "numb", QByteArray(" 12 ")},
        {"missing key", "numb=1;", "logp", std::nullopt},
        {"no semicolon after key", "numb=1;logp=/a", "logp", std::nullopt},
        {"path cut at semicolon", "numb=1;logp=/a;b;", "logp", QByteArray("/a")},
        {"first occurrence counts, next byte skipped", "logp=/numb/x;numb=2;", "numb", QByteArray("x")},
        {"empty value", "numb=;", "numb", QByteArray()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(keyValue(c.text, c.key), c.value) << c.name;
}

TEST(ConfigMessage, TailLengthIsADecimalNumberInRange)
{
    struct Case {
        QByteArray text;
        // Digits alone are accepted, so signs, blanks and exponents are refused. 2147483647 is the
        // largest qint32, and one more gives nullopt instead of wrapping round.
        std::optional<qint32> value;
    } cases[] = {
        {"0", 0}, {"4000", 4000}, {"0007", 7}, {"2147483647", 2147483647},
        {"2147483648", std::nullopt}, {"99999999999999999999", std::nullopt}, {"-1", std::nullopt},
        {"+5", std::nullopt}, {" 5", std::nullopt}, {"5x", std::nullopt}, {"", std::nullopt},
        {"1e3", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parseTailLength(c.text), c.value) << c.text.constData();
}
