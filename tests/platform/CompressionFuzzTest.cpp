// A bounded fuzz loop over every decoder: a few thousand mutations of valid streams, each of which must
// either decode or fail with CompressionError (the sanitizer build checks that nothing reads or writes out of
// bounds on the way).

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "CompressionSamples.h"
#include "platform/Compression.h"
#include "support/TestSupport.h"

namespace {

using platform::Bytes;
using platform::Compression;

constexpr int kMutationsPerDecoder = 3000;

Bytes corpusFile(const std::string& name) {
    return testsupport::readFile(testsupport::fixturesDir() / "lzfse-corpus" / name);
}

// Valid streams to start from: the LZFSE corpus as the reference encoder wrote it, and for every method our
// own streams of small, varied inputs (LZVN, one and several LZFSE blocks, stored and compressed LZ4 blocks).
std::vector<Bytes> seeds(Compression method) {
    std::vector<Bytes> inputs = {samples::text(100), samples::text(5000), samples::float32Columns(4000),
                                 samples::repeated("ab", 3000),
                                 [] {
                                     Bytes b = samples::text(70000);
                                     const Bytes r = samples::random(66000);
                                     b.insert(b.end(), r.begin(), r.end());
                                     return b;
                                 }()};
    std::vector<Bytes> out;
    for (const Bytes& input : inputs) out.push_back(platform::compress(method, input));
    if (method == Compression::lzfse) {
        for (const char* name : {"text_100.txt.lzfse", "text_5k.txt.lzfse", "one_byte.bin.lzfse"}) {
            out.push_back(corpusFile(name));
        }
    }
    return out;
}

Bytes mutate(Bytes s, std::mt19937& rng) {
    auto pick = [&](std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(rng() % n); };
    const int edits = 1 + static_cast<int>(rng() % 4);
    for (int e = 0; e < edits && !s.empty(); ++e) {
        switch (rng() % 6) {
            case 0:  // flip a bit
                s[pick(s.size())] ^= static_cast<std::uint8_t>(1u << (rng() % 8));
                break;
            case 1:  // any byte
                s[pick(s.size())] = static_cast<std::uint8_t>(rng());
                break;
            case 2: {  // a size-like field: small, large, or off by one
                const std::size_t at = pick(s.size() - std::min<std::size_t>(s.size(), 3));
                const std::uint32_t values[] = {0, 1, 0xFFFFFFFF, 0x7FFFFFFF, 10001, 40004, 65535, 262140,
                                                static_cast<std::uint32_t>(rng())};
                std::uint32_t v = values[rng() % std::size(values)];
                if (rng() % 3 == 0) {
                    v = 0;
                    for (int i = 0; i < 4 && at + i < s.size(); ++i) v |= std::uint32_t{s[at + i]} << (8 * i);
                    v += rng() % 2 ? 1u : 0xFFFFFFFFu;
                }
                for (int i = 0; i < 4 && at + i < s.size(); ++i) s[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
                break;
            }
            case 3:  // cut
                s.resize(pick(s.size()));
                break;
            case 4: {  // insert bytes
                const Bytes extra = samples::random(1 + pick(16), rng());
                s.insert(s.begin() + static_cast<std::ptrdiff_t>(pick(s.size())), extra.begin(), extra.end());
                break;
            }
            default: {  // remove a range
                const std::size_t at = pick(s.size());
                const std::size_t n = std::min(s.size() - at, 1 + pick(32));
                s.erase(s.begin() + static_cast<std::ptrdiff_t>(at), s.begin() + static_cast<std::ptrdiff_t>(at + n));
                break;
            }
        }
    }
    return s;
}

class DecoderFuzz : public ::testing::TestWithParam<Compression> {};

TEST_P(DecoderFuzz, MutatedStreamsDecodeOrFailCleanly) {
    const std::vector<Bytes> start = seeds(GetParam());
    std::mt19937 rng(20240521u + static_cast<std::uint32_t>(platform::rawValue(GetParam())));
    int failures = 0;
    for (int i = 0; i < kMutationsPerDecoder; ++i) {
        const Bytes stream = mutate(start[rng() % start.size()], rng);
        try {
            platform::decompress(GetParam(), stream);
        } catch (const platform::CompressionError&) {
            ++failures;
        } catch (const std::exception& e) {
            FAIL() << "mutation " << i << " escaped as " << typeid(e).name() << ": " << e.what();
        }
    }
    // Most mutations break the stream; a loop where none does is not exercising the decoder's checks.
    EXPECT_GT(failures, kMutationsPerDecoder / 2);
}

INSTANTIATE_TEST_SUITE_P(Decoders, DecoderFuzz,
                         ::testing::Values(Compression::lzma, Compression::lzfse, Compression::lz4, Compression::zlib),
                         [](const auto& info) { return std::string(platform::description(info.param)); });

}  // namespace
