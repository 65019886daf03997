#include "socket/ByteBuffer.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string pattern(size_t n)
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>((i * 131 + i / 251) & 0xff);
    return s;
}

} // namespace

// A stream fed in two pieces split at every position and drained in small steps comes out intact.
TEST(ByteBuffer, StreamSplitAtEveryPositionComesOutIntact)
{
    const std::string input = pattern(300);
    for (size_t split = 0; split <= input.size(); ++split) {
        ByteBuffer buffer;
        std::string output;
        buffer.append(input.data(), split);
        while (buffer.readableBytes() > 7) {
            output.append(buffer.peek(), 7);
            buffer.retrieve(7);
        }
        buffer.append(input.data() + split, input.size() - split);
        output.append(buffer.peek(), buffer.readableBytes());
        buffer.retrieveAll();
        ASSERT_EQ(output, input) << "split at " << split;
        ASSERT_TRUE(buffer.empty());
    }
}

// Taking bytes from the front must not make the block grow without end while a long stream passes
// through it with only a little held at any time.
TEST(ByteBuffer, LongStreamThroughSmallWindowKeepsMemoryBounded)
{
    ByteBuffer buffer;
    const std::string piece = pattern(1000);
    std::string expectedTail;
    size_t taken = 0;
    for (int i = 0; i < 20000; ++i) {
        buffer.append(piece.data(), piece.size());
        if (buffer.readableBytes() > 5000) {
            const size_t n = buffer.readableBytes() - 3000 + 13;
            taken += n;
            buffer.retrieve(n);
        }
    }
    EXPECT_LE(buffer.capacity(), 64u * 1024u);
    EXPECT_EQ(taken + buffer.readableBytes(), 20000u * piece.size());
    // The bytes still held are the last ones of the stream.
    const size_t held = buffer.readableBytes();
    const std::string stream_end = [&] {
        std::string s;
        while (s.size() < held)
            s.insert(0, piece);
        return s.substr(s.size() - held);
    }();
    EXPECT_EQ(std::string(buffer.peek(), held), stream_end);
}

TEST(ByteBuffer, ReleaseGivesMemoryBack)
{
    ByteBuffer buffer;
    const std::string data = pattern(100000);
    buffer.append(data.data(), data.size());
    buffer.retrieve(10);
    buffer.release();
    EXPECT_TRUE(buffer.empty());
    EXPECT_EQ(buffer.capacity(), 0u);
}
