#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/InputStream.h"
#include "support/TestSupport.h"

namespace {

// A file of a little over two read-ahead blocks, read with requests of changing
// sizes: small ones served from the block, large ones beside it, in every order.
TEST(FileInputStream, DeliversEveryByteOnceWhateverTheRequestSizes) {
    std::vector<std::uint8_t> bytes(150001);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>((i * 7919) >> 3);
    testsupport::TempDir dir;
    testsupport::writeFile(dir / "data.bin", bytes);

    const std::vector<std::vector<std::int64_t>> patterns = {
        {1}, {4}, {3, 2}, {70000}, {1, 70000}, {65535, 2, 65536}, {200000}, {4, 131072, 8},
    };
    for (const auto& pattern : patterns) {
        SCOPED_TRACE(pattern.front());
        platform::FileInputStream stream(dir / "data.bin");
        stream.open();
        std::vector<std::uint8_t> read;
        std::vector<std::uint8_t> chunk;
        for (std::size_t k = 0; stream.hasBytesAvailable(); ++k) {
            const std::int64_t want = pattern[k % pattern.size()];
            chunk.assign(static_cast<std::size_t>(want), 0);
            const std::int64_t got = stream.read(chunk.data(), want);
            ASSERT_GE(got, 0);
            ASSERT_LE(got, want);
            read.insert(read.end(), chunk.begin(), chunk.begin() + got);
            EXPECT_EQ(stream.remainingBytes(), static_cast<std::int64_t>(bytes.size() - read.size()));
            // Only the end of the file makes a read come back short; the read
            // that meets it ends the stream.
            if (got < want && got > 0) {
                EXPECT_TRUE(stream.hasBytesAvailable());
            }
            if (got == 0) {
                EXPECT_FALSE(stream.hasBytesAvailable());
            }
        }
        EXPECT_EQ(read, bytes);
        std::uint8_t one = 0;
        EXPECT_EQ(stream.read(&one, 1), 0);
    }
}

}  // namespace
