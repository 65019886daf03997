// The plain transfer's text decoded as its chunks arrive gives exactly what decoding the joined
// chunks gives, wherever the chunks are cut, markers and near misses included.
#include "protocol/PlainTransferText.h"
#include "client/log/LogSnapshot.h"

#include <gtest/gtest.h>

namespace {

TEST(PlainTransferText, EveryPairOfCutsDecodesAsTheWhole)
{
    const QByteArray encoded = "a<|br\\>bb<|br\\><|br\\><<|br\\>x<|b<|br\\><|br\\y<|br\\><|br<|br\\>end<|b";
    QByteArray expected = encoded;
    LogSnapshot::decodeMarkers(expected);
    for (qsizetype a = 0; a <= encoded.size(); ++a) {
        for (qsizetype b = a; b <= encoded.size(); ++b) {
            PlainTransferText text;
            text.append(QByteArrayView(encoded).first(a));
            text.append(QByteArrayView(encoded).sliced(a, b - a));
            EXPECT_LE(text.size(), expected.size());
            text.append(QByteArrayView(encoded).sliced(b));
            EXPECT_EQ(text.encodedSize(), encoded.size());
            ASSERT_EQ(text.finish(), expected) << "cuts at " << a << " and " << b;
        }
    }
}

// With a line limit the text is the end of the whole one, from a line's start, with at most the
// limit's line ends (and a quarter more while they gather); the size still counts every byte.
TEST(PlainTransferText, TheLineLimitKeepsTheNewestLines)
{
    const QByteArray encoded = "a<|br\\><|br\\>bb<|br\\><<|br\\>x\r\ny<|br\\><|br\\>c<|b<|br\\><|br\\><|br\\>end";
    QByteArray expected = encoded;
    LogSnapshot::decodeMarkers(expected);
    const qint64 ends = expected.count("\r\n");
    for (const qint64 limit : {1, 2, 4}) {
        for (qsizetype a = 0; a <= encoded.size(); ++a) {
            for (qsizetype b = a; b <= encoded.size(); ++b) {
                PlainTransferText text;
                text.setLineLimit(limit);
                text.append(QByteArrayView(encoded).first(a));
                text.append(QByteArrayView(encoded).sliced(a, b - a));
                text.append(QByteArrayView(encoded).sliced(b));
                ASSERT_EQ(text.size(), expected.size());
                const qint64 dropped = text.droppedLines();
                const QByteArray kept = text.finish();
                ASSERT_TRUE(expected.endsWith(kept)) << limit << " " << a << " " << b;
                const qsizetype start = expected.size() - kept.size();
                ASSERT_TRUE(start == 0 || expected.mid(start - 2, 2) == "\r\n") << limit << " " << a << " " << b;
                ASSERT_LE(kept.count("\r\n"), limit + limit / 4);
                ASSERT_EQ(kept.count("\r\n"), ends - dropped);
            }
        }
    }
}

}  // namespace
