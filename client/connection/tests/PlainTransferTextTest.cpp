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

}  // namespace
