// LZFSE decoder: raw, LZVN and LZFSE (v1 and v2 header) blocks up to the end-of-stream block. Every size,
// count, state, length and distance is checked against the format's limits and the bytes present; matches
// may reach back into the output of earlier blocks, never before the first byte of the stream.

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string>

#include "platform/CompressionError.h"
#include "platform/Lzfse.h"
#include "platform/LzfseInternal.h"
#include "platform/detail/DecodedOutput.h"

namespace platform {
namespace {

using namespace lzfse;

using detail::copyMatch;
using detail::DecodedOutput;

// Spare bytes behind the literal buffer, so copies may run in whole 16-byte chunks (the output has as many).
constexpr std::size_t kSlack = DecodedOutput::slack;
// Matches reach at most kMaxD bytes back.
constexpr std::size_t kHistory = std::size_t{256} * 1024;
// The sink form of the decoder keeps kHistory bytes of earlier output for matches to copy from. If
// it were smaller than kMaxD, a valid LZFSE match could ask for bytes already dropped.
static_assert(kHistory >= kMaxD);

// The offset is that of the block's first byte in the whole stream, not of the damaged byte within
// it; the block decoders receive it as `blockOffset` for this purpose alone.
[[noreturn]] void fail(const std::string& what, std::size_t offset) {
    throw CompressionError("LZFSE stream is damaged: " + what + " (block at byte " + std::to_string(offset) + ")");
}

// ---------------------------------------------------------------------------------------------------------
// Bit stream read backward (the writer fills it forward, low bits first). The reader keeps the bits of
// stream positions [8 * byte_, 8 * byte_ + bits_) in the low bits of acc_; reading takes the highest ones.

class BackwardBits {
public:
    // `payload` points at `size` bytes; the stream holds 8 * size + finalBits bits (finalBits in -7..0).
    BackwardBits(const std::uint8_t* payload, std::size_t size, int finalBits)
        : payload_(payload), size_(static_cast<std::int64_t>(size)), byte_(size_), bits_(finalBits) {
        // The start state holds no bits yet: byte_ is the payload's end and bits_ is 0 or
        // negative. This first refill moves back and loads real bits, so a read may follow
        // construction directly.
        refill();
    }

    // Keeps at least 56 bits loaded (until the start of the stream is reached).
    void refill() {
        // k is the number of whole bytes that fit on top of the bits still held, leaving bits_ in
        // 56..63. With bits_ = 20, k = 43 >> 3 = 5, so byte_ goes back 5 and bits_ becomes 60.
        // From a start at bits_ = -1, k = 8 and bits_ becomes 63. The sum 8 * byte_ + bits_ stays
        // the same, so refilling does not disturb position().
        const int k = (63 - bits_) >> 3;
        byte_ -= k;
        bits_ += 8 * k;
        // Loading eight bytes at once needs the whole window inside the payload. The first refill
        // with finalBits 0 already misses this: byte_ is size_ - 7, so the window ends one byte
        // past the payload.
        if (byte_ >= 0 && byte_ + 8 <= size_) [[likely]] {
            acc_ = load64(payload_ + byte_);
        } else {
            // At either end of the payload: bytes outside it read as zero. Bits above the stream's end are never
            // used; position() going negative marks an over-read, which the caller turns into an error.
            std::uint8_t tmp[8] = {};
            // Once byte_ falls to -8 or lower, `to` is not above `from` and the loop copies
            // nothing, so an over-read yields zeros without touching memory before the payload.
            const std::int64_t from = std::max<std::int64_t>(byte_, 0), to = std::min(byte_ + 8, size_);
            for (std::int64_t i = from; i < to; ++i) tmp[i - byte_] = payload_[i];
            acc_ = load64(tmp);
        }
    }

    // n <= 56 and not more than loaded since the last refill.
    std::uint32_t read(int n) {
        // Lowering bits_ first makes the n highest unread bits the ones just above it. For n = 0
        // the mask is 0 and so is the result, which table entries that need no bits rely on.
        bits_ -= n;
        return static_cast<std::uint32_t>((acc_ >> bits_) & ((std::uint64_t{1} << n) - 1));
    }

    // Stream bits still unread; negative when more bits were read than the stream holds.
    std::int64_t position() const { return 8 * byte_ + bits_; }

private:
    const std::uint8_t* payload_;
    std::int64_t size_;
    std::int64_t byte_;  // below 0 only when the stream is over-read
    // After a refill this is 56..63. Reads lower it, and several may share one refill as long as
    // their bits together stay within 56.
    int bits_;
    std::uint64_t acc_ = 0;
};

// ---------------------------------------------------------------------------------------------------------
// FSE decoder tables.

struct LiteralEntry {
    // Number of stream bits to read for the next state, which is `delta` plus their value.
    std::uint8_t bits;
    std::uint8_t symbol;
    std::int16_t delta;
};

// One entry serves a single combined read: the state bits are the upper part of what is read, the
// extra bits of the value the lower part.
struct ValueEntry {
    std::uint8_t totalBits;  // state bits + extra bits of the symbol
    std::uint8_t valueBits;  // extra bits of the symbol
    std::int16_t delta;
    std::int32_t valueBase;
};

// Calls emit(state, symbol, bits, delta) for every state. The frequencies must sum to `states` exactly.
template <typename Emit>
void forEachState(const std::uint16_t* freq, int symbols, int states, Emit emit) {
    // `states` is a power of two, so this count of leading zeros stands for its logarithm;
    // subtracting it from that of a frequency tells how many bits a symbol's states must read.
    const int nClz = std::countl_zero(static_cast<std::uint32_t>(states));
    int state = 0;
    for (int s = 0; s < symbols; ++s) {
        const int f = freq[s];
        // A symbol with frequency 0 owns no states, and the count of leading zeros of 0 would give
        // a meaningless k.
        if (f == 0) continue;
        // The f states of a symbol share out all possible next states: the first j0 read k bits,
        // the others k - 1. With 8 states and f = 3, k = 2 and j0 = 4 - 3 = 1: the first state
        // reads 2 bits with delta 4 (next 4..7), the second 1 bit with delta 0 (next 0..1), the
        // third 1 bit with delta 2 (next 2..3). Each next state is thus in range without a check
        // while decoding.
        const int k = std::countl_zero(static_cast<std::uint32_t>(f)) - nClz;
        const int j0 = ((2 * states) >> k) - f;
        for (int j = 0; j < f; ++j, ++state) {
            if (j < j0) {
                // When one symbol has every state, k is 0 and the delta comes out as j: the state
                // stays where it is and the symbol costs no bits.
                emit(state, s, k, ((f + j) << k) - states);
            } else {
                emit(state, s, k - 1, (j - j0) << (k - 1));
            }
        }
    }
}

// Writes one entry per unit of frequency, so the caller must have checked the sum: too large a sum
// would write past the table, too small a one would leave old entries in place.
void buildLiteralTable(const std::uint16_t* freq, LiteralEntry* table) {
    forEachState(freq, kLiteralSymbols, kLiteralStates, [&](int t, int s, int bits, int delta) {
        table[t] = {static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(s), static_cast<std::int16_t>(delta)};
    });
}

// Like the literal table, but the extra bits of the symbol are added to the state bits, so that
// decodeValue needs one read instead of two.
void buildValueTable(const std::uint16_t* freq, int symbols, int states, const std::uint8_t* extraBits,
                     const std::int32_t* base, ValueEntry* table) {
    forEachState(freq, symbols, states, [&](int t, int s, int bits, int delta) {
        table[t] = {static_cast<std::uint8_t>(bits + extraBits[s]), extraBits[s], static_cast<std::int16_t>(delta),
                    base[s]};
    });
}

// Sums in int because the 16-bit frequencies of a v1 header can add up to far more than 65535,
// which must be seen as too many and not wrap to a plausible number.
int frequencySum(const std::uint16_t* freq, int symbols) {
    int sum = 0;
    for (int s = 0; s < symbols; ++s) sum += freq[s];
    return sum;
}

// Returns the value of the current state's symbol and moves `state` on. With valueBits = 3 and 5
// bits read as 10110, the upper 10 (2) is added to delta for the next state and the lower 110 (6)
// to valueBase for the value. The caller refills; this only reads.
inline std::int32_t decodeValue(const ValueEntry* table, std::uint32_t& state, BackwardBits& in) {
    const ValueEntry e = table[state];
    const std::uint32_t r = in.read(e.totalBits);
    state = static_cast<std::uint32_t>(e.delta + static_cast<std::int32_t>(r >> e.valueBits));
    return e.valueBase + static_cast<std::int32_t>(r & ((1u << e.valueBits) - 1));
}

// ---------------------------------------------------------------------------------------------------------
// One LZFSE block's parsed header (either form).

struct LzfseHeader {
    // Size of the block's output. The decoder counts down from it and demands that the matches and
    // their literals reach exactly 0.
    std::uint32_t nRawBytes = 0;
    std::uint32_t nLiterals = 0;
    std::uint32_t nMatches = 0;
    std::uint32_t nLiteralPayloadBytes = 0;
    std::uint32_t nLmdPayloadBytes = 0;
    // Position of the payload's last used bit relative to its end, from -7 to 0; -3 means that the
    // top three bits of the last byte are padding.
    int literalBits = 0;
    int lmdBits = 0;
    // The states decoding starts from. They index the tables directly, so decodeLzfseBlock checks
    // them against the table sizes first.
    std::array<std::uint32_t, 4> literalState{};
    std::uint32_t lState = 0, mState = 0, dState = 0;
    // l, m, d, literal frequencies, in that order.
    std::array<std::uint16_t, kFrequencyCount> freq{};
    // Distance from the block's first byte to its literal payload; the payload of the L, M, D
    // triples comes right after that one.
    std::size_t headerSize = 0;
};

// Frequencies of a v2 header: a prefix code of 2 to 14 bits per value, packed from the low bit up.
void decodeFrequencies(const std::uint8_t* bytes, std::size_t size, std::uint16_t* freq, std::size_t blockOffset) {
    std::uint64_t acc = 0;
    int accBits = 0;
    std::size_t next = 0;
    for (int i = 0; i < kFrequencyCount; ++i) {
        // Loading stops above 56 bits, because another byte would not fit in the 64-bit
        // accumulator. The longest code has 14 bits, so one is complete here unless the input has
        // run out.
        while (accBits <= 56 && next < size) {
            acc |= std::uint64_t{bytes[next++]} << accBits;
            accBits += 8;
        }
        // Bits beyond the end of the input are zero here and would look like codes for 0; the
        // comparison of the length with accBits below is what tells them from real ones.
        const std::uint32_t b = static_cast<std::uint32_t>(acc);
        int length;
        std::uint32_t value;
        if ((b & 3) == 0) {
            length = 2, value = 0;
        } else if ((b & 3) == 2) {
            length = 2, value = 1;
        } else if ((b & 7) == 1) {
            length = 3, value = 2;
        } else if ((b & 7) == 5) {
            length = 3, value = 3;
        } else if ((b & 7) == 3) {
            // The two bits above the code choose 4 to 7.
            length = 5, value = 4 + ((b >> 3) & 3);
        } else if ((b & 15) == 7) {
            // Four bits choose 8 to 23: the byte 0x27 ends in 0111 and has 2 above it, giving 8 +
            // 2 = 10.
            length = 8, value = 8 + ((b >> 4) & 15);
        } else {
            // The remaining case is a code ending in 1111, so the cases cover every bit pattern.
            // Ten bits follow it, giving 24 to 1047.
            length = 14, value = 24 + ((b >> 4) & 1023);
        }
        if (length > accBits) fail("frequency tables run past the end of the header", blockOffset);
        acc >>= length;
        accBits -= length;
        freq[i] = static_cast<std::uint16_t>(value);
    }
    // The header ends in the byte that holds the last code's final bit.
    if (next - static_cast<std::size_t>(accBits / 8) != size)
        fail("header size does not match its frequency tables", blockOffset);
}

LzfseHeader parseV2Header(const std::uint8_t* p, std::size_t available, std::size_t blockOffset) {
    if (available < kV2FixedHeaderSize) fail("truncated block header", blockOffset);
    LzfseHeader h;
    h.nRawBytes = load32(p + 4);
    const std::uint64_t p0 = load64(p + 8), p1 = load64(p + 16), p2 = load64(p + 24);
    h.nLiterals = static_cast<std::uint32_t>(p0 & 0xFFFFF);
    h.nLiteralPayloadBytes = static_cast<std::uint32_t>((p0 >> 20) & 0xFFFFF);
    h.nMatches = static_cast<std::uint32_t>((p0 >> 40) & 0xFFFFF);
    // The header stores the bit count plus 7 in three bits, so a field of 7 means a full last byte
    // and 0 means one used bit in it. The field cannot leave the range BackwardBits expects,
    // unlike the v1 header's.
    h.literalBits = static_cast<int>((p0 >> 60) & 7) - 7;
    for (int i = 0; i < 4; ++i) h.literalState[i] = static_cast<std::uint32_t>((p1 >> (10 * i)) & 0x3FF);
    h.nLmdPayloadBytes = static_cast<std::uint32_t>((p1 >> 40) & 0xFFFFF);
    h.lmdBits = static_cast<int>((p1 >> 60) & 7) - 7;
    h.headerSize = static_cast<std::uint32_t>(p2 & 0xFFFFFFFF);
    h.lState = static_cast<std::uint32_t>((p2 >> 32) & 0x3FF);
    h.mState = static_cast<std::uint32_t>((p2 >> 42) & 0x3FF);
    h.dState = static_cast<std::uint32_t>((p2 >> 52) & 0x3FF);
    // This check has to come before the fixed size is subtracted below, where a smaller header
    // size would wrap to a huge table length.
    if (h.headerSize < kV2FixedHeaderSize) fail("header size below 32 bytes", blockOffset);
    if (h.headerSize > available) fail("truncated block header", blockOffset);
    // A header of just the fixed part leaves all frequencies 0. The later checks accept that only
    // for a block without literals and matches.
    if (h.headerSize > kV2FixedHeaderSize) {
        decodeFrequencies(p + kV2FixedHeaderSize, h.headerSize - kV2FixedHeaderSize, h.freq.data(), blockOffset);
    }
    return h;
}

LzfseHeader parseV1Header(const std::uint8_t* p, std::size_t available, std::size_t blockOffset) {
    if (available < kV1HeaderSize) fail("truncated block header", blockOffset);
    LzfseHeader h;
    h.nRawBytes = load32(p + 4);
    h.nLiterals = load32(p + 12);
    h.nMatches = load32(p + 16);
    h.nLiteralPayloadBytes = load32(p + 20);
    h.nLmdPayloadBytes = load32(p + 24);
    // Stored as signed 32-bit numbers, so any value can occur; they are limited to -7..0 before
    // BackwardBits and the padding check use them in shifts.
    const auto literalBits = static_cast<std::int32_t>(load32(p + 28));
    const auto lmdBits = static_cast<std::int32_t>(load32(p + 40));
    if (literalBits < -7 || literalBits > 0 || lmdBits < -7 || lmdBits > 0) fail("bit count out of range", blockOffset);
    h.literalBits = literalBits;
    h.lmdBits = lmdBits;
    // Assembles the value from single bytes, low one first, so neither the alignment of the header
    // nor the byte order of the machine matters.
    auto u16 = [&](std::size_t at) { return static_cast<std::uint16_t>(p[at] | (p[at + 1] << 8)); };
    // These are full 16-bit fields, so a state can be far beyond its table until decodeLzfseBlock
    // has checked it.
    for (int i = 0; i < 4; ++i) h.literalState[i] = u16(32 + 2 * i);
    h.lState = u16(44);
    h.mState = u16(46);
    h.dState = u16(48);
    for (int i = 0; i < kFrequencyCount; ++i) h.freq[i] = u16(50 + 2 * i);
    h.headerSize = kV1HeaderSize;
    return h;
}

// Scratch space of one decoder: the block's literals and its four tables.
struct Scratch {
    std::array<std::uint8_t, kMaxLiterals + kSlack> literals;
    std::array<LiteralEntry, kLiteralStates> literalTable;
    std::array<ValueEntry, kLStates> lTable;
    std::array<ValueEntry, kMStates> mTable;
    std::array<ValueEntry, kDStates> dTable;
};

// Checks a payload's final-bits field and that the padding bits of its last byte are zero.
void checkPayloadEnd(const std::uint8_t* payload, std::uint32_t size, int finalBits, std::size_t blockOffset) {
    if (size == 0) {
        if (finalBits != 0) fail("bit count beyond an empty payload", blockOffset);
        return;
    }
    // With finalBits = -3 the last byte has 8 - 3 = 5 used bits, so shifting it right by 5 must
    // leave nothing.
    if (finalBits < 0 && (payload[size - 1] >> (8 + finalBits)) != 0) fail("non-zero padding bits", blockOffset);
}

// Decodes the body of an LZFSE block whose header starts at `p`; returns the bytes the block occupies.
std::size_t decodeLzfseBlock(const LzfseHeader& h, const std::uint8_t* p, std::size_t available, DecodedOutput& out,
                             Scratch& scratch, std::size_t blockOffset) {
    // The bound is the size of the literal buffer in Scratch; nothing further down checks writes
    // into it.
    if (h.nLiterals > kMaxLiterals) fail("more than 40000 literals in a block", blockOffset);
    // The literal loop writes four symbols each round, one per state.
    if (h.nLiterals % 4 != 0) fail("literal count not a multiple of 4", blockOffset);
    if (h.nMatches > kMaxMatches) fail("more than 10000 matches in a block", blockOffset);
    for (std::uint32_t s : h.literalState) {
        if (s >= kLiteralStates) fail("literal state out of range", blockOffset);
    }
    if (h.lState >= kLStates || h.mState >= kMStates || h.dState >= kDStates) fail("state out of range", blockOffset);

    // The four tables lie one behind the other in `freq`, in the order the header lists them, so
    // each starts where the previous one's symbols end.
    const std::uint16_t* lFreq = h.freq.data();
    const std::uint16_t* mFreq = lFreq + kLSymbols;
    const std::uint16_t* dFreq = mFreq + kMSymbols;
    const std::uint16_t* literalFreq = dFreq + kDSymbols;
    // A table's frequencies may not exceed its states; a table in use must fill them exactly.
    const int lSum = frequencySum(lFreq, kLSymbols), mSum = frequencySum(mFreq, kMSymbols);
    const int dSum = frequencySum(dFreq, kDSymbols), literalSum = frequencySum(literalFreq, kLiteralSymbols);
    // Checked even for a table the block does not use. It is what keeps forEachState, which writes
    // one entry per unit of frequency, inside the scratch tables.
    if (lSum > kLStates || mSum > kMStates || dSum > kDStates || literalSum > kLiteralStates) {
        fail("frequencies exceed the table's states", blockOffset);
    }
    // A table filled only in part would keep entries of an earlier block, since the scratch space
    // is reused, and a state could land on them.
    if (h.nLiterals > 0 && literalSum != kLiteralStates) fail("literal frequencies do not fill the table", blockOffset);
    if (h.nMatches > 0 && (lSum != kLStates || mSum != kMStates || dSum != kDStates)) {
        fail("match frequencies do not fill the tables", blockOffset);
    }
    // The block cannot produce more than all its literals and longest matches.
    if (h.nRawBytes > std::uint64_t{h.nLiterals} + std::uint64_t{h.nMatches} * kMaxM) {
        fail("block size larger than its literals and matches can produce", blockOffset);
    }

    // Added in 64 bits because a v1 header gives both payload sizes as 32-bit numbers, whose sum
    // could wrap and pass the comparison with `available`.
    const std::uint64_t blockSize =
        std::uint64_t{h.headerSize} + h.nLiteralPayloadBytes + std::uint64_t{h.nLmdPayloadBytes};
    if (blockSize > available) fail("truncated block", blockOffset);
    const std::uint8_t* literalPayload = p + h.headerSize;
    const std::uint8_t* lmdPayload = literalPayload + h.nLiteralPayloadBytes;
    checkPayloadEnd(literalPayload, h.nLiteralPayloadBytes, h.literalBits, blockOffset);
    checkPayloadEnd(lmdPayload, h.nLmdPayloadBytes, h.lmdBits, blockOffset);

    // Literals: one table, four interleaved states.
    std::uint8_t* literals = scratch.literals.data();
    if (h.nLiterals > 0) {
        buildLiteralTable(literalFreq, scratch.literalTable.data());
        const LiteralEntry* table = scratch.literalTable.data();
        BackwardBits in(literalPayload, h.nLiteralPayloadBytes, h.literalBits);
        std::uint32_t s0 = h.literalState[0], s1 = h.literalState[1], s2 = h.literalState[2],
                      s3 = h.literalState[3];
        // The four states take turns on one bit stream, so the order s0 to s3 is part of the
        // format. Each symbol comes from the state before its update. LZFSE has 1024 literal
        // states, so an entry reads at most 10 bits and the four reads take at most 40 of the 56
        // that a refill provides.
        for (std::uint32_t i = 0; i < h.nLiterals; i += 4) {
            in.refill();
            LiteralEntry e = table[s0];
            literals[i] = e.symbol;
            s0 = static_cast<std::uint32_t>(e.delta + static_cast<std::int32_t>(in.read(e.bits)));
            e = table[s1];
            literals[i + 1] = e.symbol;
            s1 = static_cast<std::uint32_t>(e.delta + static_cast<std::int32_t>(in.read(e.bits)));
            e = table[s2];
            literals[i + 2] = e.symbol;
            s2 = static_cast<std::uint32_t>(e.delta + static_cast<std::int32_t>(in.read(e.bits)));
            e = table[s3];
            literals[i + 3] = e.symbol;
            s3 = static_cast<std::uint32_t>(e.delta + static_cast<std::int32_t>(in.read(e.bits)));
        }
        // One test after the loop is enough: reads past the start give zeros, states stay within
        // the table, and the number of literals written was bounded beforehand.
        if (in.position() < 0) fail("literal payload too short", blockOffset);
    }
    // The 16-byte copies below may read up to 15 bytes past the last literal. Clearing them keeps
    // bytes of an earlier block's literals out of those reads.
    std::memset(literals + h.nLiterals, 0, kSlack);

    // Triples (L literals, then M bytes from distance D back).
    std::size_t left = h.nRawBytes;  // bytes the block has still to produce
    if (h.nMatches > 0) {
        buildValueTable(lFreq, kLSymbols, kLStates, kLExtraBits.data(), kLBase.data(), scratch.lTable.data());
        buildValueTable(mFreq, kMSymbols, kMStates, kMExtraBits.data(), kMBase.data(), scratch.mTable.data());
        buildValueTable(dFreq, kDSymbols, kDStates, kDExtraBits.data(), kDBase.data(), scratch.dTable.data());
        BackwardBits in(lmdPayload, h.nLmdPayloadBytes, h.lmdBits);
        std::uint32_t lState = h.lState, mState = h.mState, dState = h.dState;
        std::size_t literalPos = 0;
        std::size_t previousD = 0;  // none yet in this block
        // The output's buffer, its fill and the end of its room, kept here while the room lasts.
        std::uint8_t* base = out.data();
        // While the fast path runs, only `pos` moves and out.size() lags behind. The difference
        // must be handed over with out.advance before any other call that depends on the output's
        // fill.
        std::size_t pos = out.size();
        std::size_t end = pos + out.room();
        for (std::uint32_t i = 0; i < h.nMatches; ++i) {
            // One refill serves all three values, which must be read in the order L, M, D because
            // they share the bit stream.
            in.refill();
            const auto l = static_cast<std::size_t>(decodeValue(scratch.lTable.data(), lState, in));
            const auto m = static_cast<std::size_t>(decodeValue(scratch.mTable.data(), mState, in));
            const auto d = static_cast<std::size_t>(decodeValue(scratch.dTable.data(), dState, in));
            // A coded distance of 0 means the distance of the triple before. previousD starts at 0
            // in each block, so the first triple has to give its own.
            const std::size_t distance = d != 0 ? d : previousD;
            if (distance == 0) fail("first match of a block repeats a distance", blockOffset);
            previousD = distance;
            // Compared with what is left instead of adding to literalPos, and done before the
            // copy, so the source stays within the decoded literals and their slack.
            if (l > h.nLiterals - literalPos) fail("more literals used than decoded", blockOffset);
            if (l + m > left) fail("block produces more bytes than its header says", blockOffset);
            left -= l + m;
            const std::uint8_t* src = literals + literalPos;
            literalPos += l;
            if (l + m <= end - pos) {
                std::uint8_t* dst = base + pos;
                // Copies whole chunks and then advances by l only: for l = 20 it writes 32 bytes,
                // and the 12 extra ones lie where later output goes or in the output's slack.
                for (std::size_t k = 0; k < l; k += 16) std::memcpy(dst + k, src + k, 16);
                pos += l;
                // Tested after the literals have been counted, because the match may start in the
                // literals of its own triple.
                if (distance > pos) fail("match distance reaches before the start of the data", blockOffset);
                copyMatch(base + pos, distance, m);
                pos += m;
            } else {
                // Brings the output's own fill up to date first; otherwise append would write over
                // the bytes the fast path has produced since the last update.
                out.advance(pos - out.size());
                out.append(src, l);
                if (distance > out.size()) fail("match distance reaches before the start of the data", blockOffset);
                out.appendMatch(distance, m);
                // append and appendMatch may change the buffer, its fill and its room, so all
                // three local copies are taken anew before the next triple.
                base = out.data();
                pos = out.size();
                end = pos + out.room();
            }
        }
        // Hands over what the fast path wrote since the last update; this is 0 when the last
        // triple went the slow way.
        out.advance(pos - out.size());
        if (in.position() < 0) fail("match payload too short", blockOffset);
    }
    // Literals reach the output only through a triple. A block without matches must therefore
    // announce 0 bytes, whatever its literal count.
    if (left != 0) fail("block produces fewer bytes than its header says", blockOffset);
    return static_cast<std::size_t>(blockSize);
}

// ---------------------------------------------------------------------------------------------------------
// LZVN block.

enum class LzvnOp : std::uint8_t {
    smallDistance,     // LLMMMDDD + byte
    previousDistance,  // LLMMM110
    largeDistance,     // LLMMM111 + LE16
    mediumDistance,    // 101LLMMM + LE16
    smallLiteral,      // 1110LLLL
    largeLiteral,      // 11100000 + byte
    smallMatch,        // 1111MMMM
    largeMatch,        // 11110000 + byte
    endOfStream,       // 00000110 + 7 bytes
    noOp,
    undefined,
};

// Sorts each opcode byte into its kind. The ranges from 0xE0 and 0xF0 up and 0xA0 to 0xBF are
// tested first, since their top bits would otherwise be taken for a literal count. What no rule
// claims stays undefined, such as 0x70 to 0x7F (L = 1 with M above 8) and 0xD0 to 0xDF.
constexpr std::array<LzvnOp, 256> makeLzvnOps() {
    std::array<LzvnOp, 256> ops{};
    for (int op = 0; op < 256; ++op) {
        const int ll = op >> 6, mmm = (op >> 3) & 7, low = op & 7;
        LzvnOp kind = LzvnOp::undefined;
        if (op >= 0xF0) {
            kind = op == 0xF0 ? LzvnOp::largeMatch : LzvnOp::smallMatch;
        } else if (op >= 0xE0) {
            kind = op == 0xE0 ? LzvnOp::largeLiteral : LzvnOp::smallLiteral;
        } else if (op >= 0xA0 && op <= 0xBF) {
            kind = LzvnOp::mediumDistance;
        } else if (mmm <= 7 - 2 * ll) {  // M <= 10 - 2L
            if (low == 7) {
                kind = LzvnOp::largeDistance;
            } else if (low != 6) {
                // The low three bits, 0 to 5 here, are the upper part of the distance, so this
                // form reaches at most 5 * 256 + 255 = 1535 bytes back.
                kind = LzvnOp::smallDistance;
            } else if (ll >= 1) {
                kind = LzvnOp::previousDistance;
            }
        }
        ops[op] = kind;
    }
    // These three have L = 0 and low bits 6, which the loop leaves undefined, so they must be set
    // after it. The others of that pattern, such as 0x1E, remain undefined.
    ops[0x06] = LzvnOp::endOfStream;
    ops[0x0E] = LzvnOp::noOp;
    ops[0x16] = LzvnOp::noOp;
    return ops;
}
constexpr std::array<LzvnOp, 256> kLzvnOps = makeLzvnOps();

// Runs one LZVN block and returns its size including the header. Each round turns an opcode into a
// literal count, a match length and a distance, then checks and copies them in one common part.
// The loop ends only at the end-of-stream code or in an error.
std::size_t decodeLzvnBlock(const std::uint8_t* p, std::size_t available, DecodedOutput& out, std::size_t blockOffset) {
    constexpr std::size_t kHeader = 12;
    if (available < kHeader) fail("truncated block header", blockOffset);
    const std::uint32_t nRaw = load32(p + 4);
    const std::uint32_t nPayload = load32(p + 8);
    if (nPayload > available - kHeader) fail("truncated block", blockOffset);
    // Two payload bytes produce at most 271 bytes (a long match).
    if (nRaw > std::uint64_t{nPayload} * 136) fail("block size larger than its payload can produce", blockOffset);

    const std::uint8_t* in = p + kHeader;
    std::size_t left = nRaw;  // bytes the block has still to produce
    std::size_t at = 0;
    // Starts anew for every block, so a block cannot repeat a distance of the block before it.
    std::size_t previousD = 0;
    for (;;) {
        if (at >= nPayload) fail("LZVN payload ends without its end-of-stream code", blockOffset);
        const std::uint8_t op = in[at];
        // `fixed` is the length of the opcode with its operands, without literals. `d` starts as
        // the previous distance, so the kinds that carry none repeat it without further code.
        std::size_t fixed = 1, l = 0, m = 0, d = previousD;
        switch (kLzvnOps[op]) {
            case LzvnOp::smallDistance:
                fixed = 2;
                l = op >> 6;
                m = ((op >> 3) & 7) + 3;
                if (at + 1 >= nPayload) fail("truncated LZVN code", blockOffset);
                // For example 0x4A 0x10: L = 1, M = 1 + 3 = 4, and the low bits 2 give the
                // distance 2 * 256 + 16 = 528.
                d = (std::size_t{op & 7u} << 8) | in[at + 1];
                if (d == 0) fail("LZVN match distance 0", blockOffset);
                break;
            case LzvnOp::previousDistance:
                l = op >> 6;
                m = ((op >> 3) & 7) + 3;
                break;
            case LzvnOp::largeDistance:
                fixed = 3;
                l = op >> 6;
                m = ((op >> 3) & 7) + 3;
                if (at + 2 >= nPayload) fail("truncated LZVN code", blockOffset);
                d = in[at + 1] | (std::size_t{in[at + 2]} << 8);
                if (d == 0) fail("LZVN match distance 0", blockOffset);
                break;
            case LzvnOp::mediumDistance: {
                fixed = 3;
                if (at + 2 >= nPayload) fail("truncated LZVN code", blockOffset);
                // The low two bits of this word complete the match length and the upper 14 are the
                // distance. For 0xAD 0x07 0x01, w is 263: L = 1, M = (5 * 4 + 3) + 3 = 26 and D =
                // 263 >> 2 = 65.
                const std::size_t w = in[at + 1] | (std::size_t{in[at + 2]} << 8);
                l = (op >> 3) & 3;
                m = ((std::size_t{op & 7u} << 2) | (w & 3)) + 3;
                d = w >> 2;
                if (d == 0) fail("LZVN match distance 0", blockOffset);
                break;
            }
            case LzvnOp::smallLiteral:
                l = op & 15;
                break;
            case LzvnOp::largeLiteral:
                fixed = 2;
                if (at + 1 >= nPayload) fail("truncated LZVN code", blockOffset);
                // Continues where the short form ends: that one covers 1 to 15 literals, this one
                // 16 to 271.
                l = std::size_t{in[at + 1]} + 16;
                break;
            case LzvnOp::smallMatch:
                m = op & 15;
                break;
            case LzvnOp::largeMatch:
                fixed = 2;
                if (at + 1 >= nPayload) fail("truncated LZVN code", blockOffset);
                m = std::size_t{in[at + 1]} + 16;
                break;
            case LzvnOp::endOfStream:
                // The code takes eight bytes and must be the last thing in the payload. Too few
                // and too many bytes are told apart only for the message.
                if (nPayload - at < 8) fail("truncated LZVN end-of-stream code", blockOffset);
                if (nPayload - at != 8) fail("bytes after the LZVN end-of-stream code", blockOffset);
                if (left != 0) fail("block produces fewer bytes than its header says", blockOffset);
                return kHeader + nPayload;
            case LzvnOp::noOp:
                // `continue` goes on with the next opcode past the common copying part, so a no-op
                // leaves the previous distance and the output as they are.
                ++at;
                continue;
            case LzvnOp::undefined:
                fail("undefined LZVN code", blockOffset);
        }
        // The subtraction cannot wrap: `at` is below nPayload, and each kind with operands has
        // checked that they are present.
        if (l > nPayload - at - fixed) fail("LZVN literals run past the payload", blockOffset);
        if (l + m > left) fail("block produces more bytes than its header says", blockOffset);
        const std::uint8_t* literals = in + at + fixed;
        at += fixed + l;
        left -= l + m;
        if (m > 0 && d == 0) fail("first LZVN match of a block repeats a distance", blockOffset);
        // Room is tested for literals and match together, so the match needs no second test once
        // the literals are written.
        if (l + m <= out.room()) {
            std::memcpy(out.end(), literals, l);
            out.advance(l);
            if (m > 0) {
                // out.size() already includes this opcode's literals, which the match may copy
                // from.
                if (d > out.size()) fail("match distance reaches before the start of the data", blockOffset);
                copyMatch(out.end(), d, m);
                out.advance(m);
            }
        } else {
            out.append(literals, l);
            if (m > 0) {
                if (d > out.size()) fail("match distance reaches before the start of the data", blockOffset);
                out.appendMatch(d, m);
            }
        }
        if (m > 0) previousD = d;
    }
}

// Sum of the sizes the blocks announce, for one allocation up front (only as far as the input could justify).
std::uint64_t announcedSize(std::span<const std::uint8_t> stream) {
    std::uint64_t total = 0;
    std::size_t at = 0;
    // Eight bytes are the least that holds a magic and a size. Each accepted kind has a size of at
    // least 8, so the walk moves forward in every round.
    while (stream.size() - at >= 8) {
        const std::uint32_t magic = load32(stream.data() + at);
        const std::uint32_t nRaw = load32(stream.data() + at + 4);
        std::uint64_t size = 0;
        if (magic == kRawBlock) {
            size = 8 + std::uint64_t{nRaw};
        } else if (magic == kLzvnBlock && stream.size() - at >= 12) {
            size = 12 + std::uint64_t{load32(stream.data() + at + 8)};
        } else if (magic == kV2Block && stream.size() - at >= 32) {
            // Reads the two payload sizes from the same bit positions as parseV2Header; a change
            // to one must be made in the other.
            const std::uint64_t p0 = load64(stream.data() + at + 8), p1 = load64(stream.data() + at + 16);
            // A header size below the fixed part is damage the decoder reports; here it must not stall the walk.
            const std::uint64_t headerSize =
                std::max<std::uint64_t>(load64(stream.data() + at + 24) & 0xFFFFFFFF, kV2FixedHeaderSize);
            size = headerSize + ((p0 >> 20) & 0xFFFFF) + ((p1 >> 40) & 0xFFFFF);
        } else if (magic == kV1Block && stream.size() - at >= 28) {
            size = kV1HeaderSize + std::uint64_t{load32(stream.data() + at + 20)} + load32(stream.data() + at + 24);
        } else {
            // Ends the walk at the end-of-stream block, at an unknown magic and at a header cut
            // short, without an error: reporting damage is left to decode().
            break;
        }
        // Counted before the size test, so a last block that is cut off still adds the size it
        // announces.
        total += nRaw;
        if (size > stream.size() - at) break;
        at += static_cast<std::size_t>(size);
    }
    return total;
}

}  // namespace

namespace {

// Walks the blocks by their magic, each decoder returning how far to move on. All blocks write to
// the same `out`, which is how a match finds the output of earlier blocks.
void decode(std::span<const std::uint8_t> stream, DecodedOutput& out) {
    std::unique_ptr<Scratch> scratch;
    std::size_t at = 0;
    for (;;) {
        const std::size_t available = stream.size() - at;
        if (available < 4) fail("stream ends without its end-of-stream block", at);
        const std::uint8_t* p = stream.data() + at;
        const std::uint32_t magic = load32(p);
        switch (magic) {
            // The only way out without an exception; a stream that merely stops after a complete
            // block is an error.
            case kEndOfStream:
                return;
            case kRawBlock: {
                if (available < 8) fail("truncated block header", at);
                const std::uint32_t n = load32(p + 4);
                if (n > available - 8) fail("truncated block", at);
                out.append(p + 8, n);
                at += 8 + std::size_t{n};
                break;
            }
            case kLzvnBlock:
                at += decodeLzvnBlock(p, available, out, at);
                break;
            case kV1Block:
            case kV2Block: {
                // Allocated at the first LZFSE block and then reused, so streams of raw and LZVN
                // blocks do without it. Its tables are built again for each block that uses them.
                if (!scratch) scratch = std::make_unique<Scratch>();
                const LzfseHeader header =
                    magic == kV1Block ? parseV1Header(p, available, at) : parseV2Header(p, available, at);
                at += decodeLzfseBlock(header, p, available, out, *scratch, at);
                break;
            }
            default:
                fail("unknown block magic", at);
        }
    }
}

}  // namespace

std::vector<std::uint8_t> lzfseDecompress(std::span<const std::uint8_t> stream) {
    return lzfseDecompressLimited(stream, DecompressionLimits{});
}

std::vector<std::uint8_t> lzfseDecompressLimited(std::span<const std::uint8_t> stream,
                                                 const DecompressionLimits& limits) {
    // Block headers can announce up to 4 GiB each, so the allocation is also held to 64 times the
    // input plus 4096: a 1000-byte stream gets at most 68096 bytes up front, whatever it claims.
    // Copies that find too little room take the append path.
    DecodedOutput out(limits, std::min<std::uint64_t>(announcedSize(stream), std::uint64_t{stream.size()} * 64 + 4096));
    decode(stream, out);
    return out.take();
}

void lzfseDecompressToSink(std::span<const std::uint8_t> stream, const ByteSink& sink,
                           const DecompressionLimits& limits) {
    // No announced size is needed here, as the output is not gathered whole; kHistory bytes are
    // kept for matches instead.
    DecodedOutput out(limits, sink, kHistory);
    decode(stream, out);
    // Reached only when decode() has met the end-of-stream block. For a damaged stream the
    // exception passes by it, and the sink may already have received part of the output.
    out.finish();
}

}  // namespace platform
