// LZFSE encoder. It makes the choices of the platform's own encoder: a raw block below 8 bytes, one LZVN block
// below 4096 bytes, otherwise a greedy/lazy LZ77 parse cut into bvx2 blocks that stay within the per-block
// limits, with matches reaching back into earlier blocks. A stream that would not be smaller than the raw
// bytes is written as raw blocks instead.

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "platform/CompressionError.h"
#include "platform/Lzfse.h"
#include "platform/LzfseInternal.h"
#include "platform/detail/ParallelPieces.h"

namespace platform {
namespace {

using namespace lzfse;

// Turns bytes from a span or a callback into one LZFSE stream, kept in a vector or passed to a
// sink. The public functions choose by size between LzvnEncoder, LzfseEncoder over the whole
// input, and LzfseEncoder over separate pieces through codePiece. LzfseEncoder finds matches and
// hands triples to BlockWriter, which buffers them, builds FSE tables from their counts and writes
// header and payloads through ForwardBits. Both encoders keep literalStart_, the first input byte
// not yet written, and no match may start before it. Neither appends kEndOfStream; the calling
// function does, and falls back to raw blocks when coding does not pay.
constexpr std::size_t kLzvnMinInput = 8;
constexpr std::size_t kLzfseMinInput = 4096;

// A stream whose bytes are made as it is written (a document's streamed list)
// keeps about five coders busy; every piece more in flight would only wait in
// memory. The pieces, and so the stream, are the same whatever the coders.
unsigned streamedCoders(unsigned threads) { return std::min(detail::compressionThreads(threads), 5u); }

// ---------------------------------------------------------------------------------------------------------
// Output helpers.

void append32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    const std::size_t at = out.size();
    out.resize(at + 4);
    store32(out.data() + at, v);
}

// Writes a complete stream, end block included, so nothing may follow it. For up to 2^31 input
// bytes the result is n + 12 bytes: an 8-byte block header, the data and the 4-byte end block. The
// size comparisons in the compress functions use that figure.
void appendRawStream(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> data) {
    // A raw block holds at most 2^32 - 1 bytes.
    std::size_t at = 0;
    // The body runs once even for empty input, which gives a raw block of length 0 followed by the
    // end block.
    do {
        const std::size_t n = std::min<std::size_t>(data.size() - at, 0x80000000u);
        append32(out, kRawBlock);
        append32(out, static_cast<std::uint32_t>(n));
        out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(at),
                   data.begin() + static_cast<std::ptrdiff_t>(at + n));
        at += n;
    } while (at < data.size());
    append32(out, kEndOfStream);
}

// Bits written forward, low bits first; flush() after at most 56 bits. The buffer needs 8 spare bytes.
class ForwardBits {
public:
    explicit ForwardBits(std::uint8_t* dst) : dst_(dst) {}
    // The value is not masked, so it must fit in n bits; a stray higher bit would be ORed into
    // whatever is written next.
    void write(std::uint64_t value, int n) {
        acc_ |= value << count_;
        count_ += n;
    }
    void flush() {
        // All 8 bytes are stored whatever the count, and the next flush overwrites those not yet
        // complete. This is why the buffer needs spare bytes past the payload.
        store64(dst_ + bytes_, acc_);
        const int full = count_ >> 3;
        bytes_ += static_cast<std::size_t>(full);
        // Shifting a 64-bit value by 64 is undefined, so a completely full accumulator is cleared
        // instead. After a flush at most 7 bits stay behind, which with 56 new ones makes 63.
        acc_ = full == 8 ? 0 : acc_ >> (8 * full);
        count_ &= 7;
    }
    // Flushes the last partial byte; returns the payload size, and sets the header's bit field (-7..0).
    std::size_t finish(int& finalBits) {
        flush();
        if (count_ == 0) {
            finalBits = 0;
            return bytes_;
        }
        // The field is minus the number of unused bits in the last byte: 5 bits left over give -3,
        // and that partial byte, already stored by flush(), is counted in the size.
        finalBits = count_ - 8;
        return bytes_ + 1;
    }

private:
    std::uint8_t* dst_;
    std::size_t bytes_ = 0;
    std::uint64_t acc_ = 0;
    int count_ = 0;
};

// ---------------------------------------------------------------------------------------------------------
// FSE: normalisation of counts to frequencies, encoder tables.

// Scales counts to frequencies summing to `states`; every symbol that occurs gets at least 1. A table without
// any symbol gives all its states to symbol 0.
void normalizeCounts(const std::uint32_t* counts, int symbols, int states, std::uint16_t* freq) {
    std::uint32_t total = 0;
    for (int s = 0; s < symbols; ++s) total += counts[s];
    // As step is at most 2^31 / total, counts[s] * step never exceeds 2^31 and the 32-bit product
    // below cannot wrap.
    const std::uint32_t step = total == 0 ? 0 : static_cast<std::uint32_t>((std::uint64_t{1} << 31) / total);
    const int shift = std::countl_zero(static_cast<std::uint32_t>(states)) - 1;
    int maxFreq = 0, maxSymbol = 0;
    int remaining = states;
    for (int s = 0; s < symbols; ++s) {
        int f = static_cast<int>((((counts[s] * step) >> shift) + 1) >> 1);
        // A symbol that occurs must keep a state, since frequency 0 gives it an empty encoder
        // entry and it could not be coded. These forced ones are a reason the sum can exceed the
        // number of states.
        if (counts[s] > 0 && f == 0) f = 1;
        if (f > maxFreq) maxFreq = f, maxSymbol = s;
        remaining -= f;
        freq[s] = static_cast<std::uint16_t>(f);
    }
    // A shortfall (remaining > 0) passes this test too, as does a small excess; both are settled
    // on the most frequent symbol. With a total of 0 all frequencies are 0 and maxSymbol is still
    // 0, so symbol 0 receives all the states.
    if (-remaining < (maxFreq >> 2)) {
        freq[maxSymbol] = static_cast<std::uint16_t>(freq[maxSymbol] + remaining);
        return;
    }
    // Too many states handed out: take them back, first from the large frequencies.
    int overrun = -remaining;
    // Each pass takes a larger share of what a frequency has above 1: an eighth, a quarter, a
    // half, then all of it. A frequency of 17 gives up 2 in the first pass. None drops below 1, so
    // occurring symbols stay codable.
    for (int pass = 3; overrun > 0 && pass >= 0; --pass) {
        for (int s = 0; s < symbols && overrun > 0; ++s) {
            if (freq[s] <= 1) continue;
            const int n = std::min((freq[s] - 1) >> pass, overrun);
            freq[s] = static_cast<std::uint16_t>(freq[s] - n);
            overrun -= n;
        }
    }
}

// One symbol's transition rule. Coding a symbol emits the low k or k - 1 bits of the state and
// moves the rest into the symbol's own range of states, so no full transition table is needed.
struct EncoderEntry {
    std::int16_t bits;    // k
    std::int16_t s0;      // states at or above use k bits
    std::int16_t delta0;  // next-state offset with k bits
    std::int16_t delta1;  // next-state offset with k - 1 bits
};

// Symbols get consecutive state ranges, cumulative to cumulative + f - 1. With 64 states, f = 48
// and cumulative 0: k = 1, s0 = 32, delta0 = -16, delta1 = 16. States 32 to 63 emit one bit and
// land on 0 to 15; states 0 to 31 emit none and land on 16 to 47. The frequencies must sum to
// `states`.
void buildEncoderTable(const std::uint16_t* freq, int symbols, int states, EncoderEntry* table) {
    const int nClz = std::countl_zero(static_cast<std::uint32_t>(states));
    int cumulative = 0;
    for (int s = 0; s < symbols; ++s) {
        const int f = freq[s];
        if (f == 0) {
            table[s] = {0, 0, 0, 0};
            continue;
        }
        // The smallest shift that brings f up to at least `states`, which is a power of two. For f
        // equal to `states` it is 0, and s0 is 0 as well, so the k - 1 case is never chosen for
        // that symbol.
        const int k = std::countl_zero(static_cast<std::uint32_t>(f)) - nClz;
        table[s].bits = static_cast<std::int16_t>(k);
        table[s].s0 = static_cast<std::int16_t>((f << k) - states);
        table[s].delta0 = static_cast<std::int16_t>(cumulative - f + (states >> k));
        table[s].delta1 = static_cast<std::int16_t>(k > 0 ? cumulative - f + (states >> (k - 1)) : 0);
        cumulative += f;
    }
}

// Emits the bits the state must shed and replaces the state by one inside the symbol's range. The
// reader recovers symbols in the opposite order, which is why callers go from the last symbol to
// the first. The caller must flush often enough for the accumulator.
inline void encodeSymbol(const EncoderEntry& e, std::uint32_t& state, ForwardBits& out) {
    const bool full = static_cast<int>(state) >= e.s0;
    const int n = full ? e.bits : e.bits - 1;
    const int delta = full ? e.delta0 : e.delta1;
    out.write(state & ((1u << n) - 1), n);
    state = static_cast<std::uint32_t>(delta + static_cast<int>(state >> n));
}

// The code of one frequency value in a v2 header (value <= 1047).
inline void frequencyCode(std::uint32_t value, std::uint32_t& code, int& bits) {
    if (value < 4) {
        static constexpr std::uint32_t kCodes[4] = {0, 2, 1, 5};
        static constexpr int kBits[4] = {2, 2, 3, 3};
        code = kCodes[value], bits = kBits[value];
    } else if (value < 8) {
        code = 3 + 8 * (value - 4), bits = 5;
    } else if (value < 24) {
        code = 7 + 16 * (value - 8), bits = 8;
    } else {
        code = 15 + 16 * (value - 24), bits = 14;
    }
}

// ---------------------------------------------------------------------------------------------------------
// The back end: triples gathered into blocks, each block written as bvx2.

class BlockWriter {
public:
    explicit BlockWriter(std::vector<std::uint8_t>& out) : out_(out) {}

    // Adds the triple (L literals from `literals`, M, D), writing the block first when it is full.
    void add(const std::uint8_t* literals, std::uint32_t l, std::uint32_t m, std::uint32_t d) {
        // The test comes before the triple is stored, so the arrays cannot overflow as long as l
        // fits an empty block. The 16 spare literals also leave room for the zeros writeBlock pads
        // with.
        if (nMatches_ + 9 > kMaxMatches || nLiterals_ + l + 16 > kMaxLiterals) flush();
        std::memcpy(literals_.data() + nLiterals_, literals, l);
        nLiterals_ += l;
        l_[nMatches_] = l;
        m_[nMatches_] = m;
        d_[nMatches_] = d;
        ++nMatches_;
    }

    void flush() {
        // Every add() raises nMatches_, even for a triple of literals alone, so zero triples means
        // zero literals and no empty block is written.
        if (nMatches_ == 0) return;
        writeBlock();
        nMatches_ = 0;
        nLiterals_ = 0;
    }

private:
    void writeBlock();

    std::vector<std::uint8_t>& out_;
    std::uint32_t nLiterals_ = 0;
    std::uint32_t nMatches_ = 0;
    std::array<std::uint8_t, kMaxLiterals + 4> literals_{};
    std::array<std::uint32_t, kMaxMatches> l_{}, m_{}, d_{};
    // Payload scratch: literals take at most 10 bits each, a triple at most 54 bits.
    std::array<std::uint8_t, kMaxLiterals * 10 / 8 + 16> literalPayload_{};
    std::array<std::uint8_t, kMaxMatches * 54 / 8 + 32> lmdPayload_{};
};

void BlockWriter::writeBlock() {
    std::uint64_t nRaw = 0;
    // Only the lengths in the triples count towards the decoded size. The zero literals added next
    // to reach a multiple of 4 belong to no triple, so they enter the header's literal count but
    // not this sum.
    for (std::uint32_t i = 0; i < nMatches_; ++i) nRaw += std::uint64_t{l_[i]} + m_[i];
    while (nLiterals_ % 4 != 0) literals_[nLiterals_++] = 0;

    // A distance equal to the previous triple's is coded as 0.
    std::array<std::uint8_t, kMaxMatches> lSym, mSym, dSym;
    std::array<std::uint32_t, kMaxMatches> dCoded;
    std::array<std::uint32_t, kLSymbols> lCount{};
    std::array<std::uint32_t, kMSymbols> mCount{};
    std::array<std::uint32_t, kDSymbols> dCount{};
    std::array<std::uint32_t, kLiteralSymbols> literalCount{};
    // Starting from 0 in every block makes the first distance explicit, so a block does not depend
    // on the distance last used in the one before. Distances 5, 5, 7 are coded as 5, 0, 7. Real
    // distances are at least 1, which leaves 0 free for this.
    std::uint32_t previousD = 0;
    for (std::uint32_t i = 0; i < nMatches_; ++i) {
        dCoded[i] = d_[i] == previousD ? 0 : d_[i];
        previousD = d_[i];
        lSym[i] = static_cast<std::uint8_t>(lSymbol(l_[i]));
        mSym[i] = static_cast<std::uint8_t>(mSymbol(m_[i]));
        dSym[i] = static_cast<std::uint8_t>(dSymbol(dCoded[i]));
        ++lCount[lSym[i]];
        ++mCount[mSym[i]];
        ++dCount[dSym[i]];
    }
    // Four partial counts, so runs of one byte value do not wait on each other's increments.
    std::array<std::array<std::uint32_t, kLiteralSymbols>, 4> partial{};
    for (std::uint32_t i = 0; i < nLiterals_; i += 4) {
        ++partial[0][literals_[i]];
        ++partial[1][literals_[i + 1]];
        ++partial[2][literals_[i + 2]];
        ++partial[3][literals_[i + 3]];
    }
    for (int b = 0; b < kLiteralSymbols; ++b)
        literalCount[b] = partial[0][b] + partial[1][b] + partial[2][b] + partial[3][b];

    // The four frequency tables lie end to end in the order L, M, D, literals, so one loop can
    // write them all to the header in that order.
    std::array<std::uint16_t, kFrequencyCount> freq{};
    std::uint16_t* lFreq = freq.data();
    std::uint16_t* mFreq = lFreq + kLSymbols;
    std::uint16_t* dFreq = mFreq + kMSymbols;
    std::uint16_t* literalFreq = dFreq + kDSymbols;
    normalizeCounts(lCount.data(), kLSymbols, kLStates, lFreq);
    normalizeCounts(mCount.data(), kMSymbols, kMStates, mFreq);
    normalizeCounts(dCount.data(), kDSymbols, kDStates, dFreq);
    normalizeCounts(literalCount.data(), kLiteralSymbols, kLiteralStates, literalFreq);

    std::array<EncoderEntry, kLSymbols> lTable;
    std::array<EncoderEntry, kMSymbols> mTable;
    std::array<EncoderEntry, kDSymbols> dTable;
    std::array<EncoderEntry, kLiteralSymbols> literalTable;
    buildEncoderTable(lFreq, kLSymbols, kLStates, lTable.data());
    buildEncoderTable(mFreq, kMSymbols, kMStates, mTable.data());
    buildEncoderTable(dFreq, kDSymbols, kDStates, dTable.data());
    buildEncoderTable(literalFreq, kLiteralSymbols, kLiteralStates, literalTable.data());

    // Header: fixed part, then the frequency codes.
    const std::size_t blockStart = out_.size();
    // Room for the worst case of 14 bits a code, plus slack for the 8-byte stores. `tables` points
    // into out_, so the vector must not grow again until its finish().
    out_.resize(blockStart + kV2FixedHeaderSize + kFrequencyCount * 14 / 8 + 16);
    ForwardBits tables(out_.data() + blockStart + kV2FixedHeaderSize);
    for (int i = 0; i < kFrequencyCount; ++i) {
        std::uint32_t code;
        int bits;
        frequencyCode(freq[i], code, bits);
        tables.write(code, bits);
        tables.flush();
    }
    int unusedBits;
    const std::size_t headerSize = kV2FixedHeaderSize + tables.finish(unusedBits);

    // Literals, last first, each with the state of its position modulo 4.
    std::array<std::uint32_t, 4> literalState{};
    ForwardBits literalBits(literalPayload_.data());
    // The padding made nLiterals_ a multiple of 4, so groups of four end exactly at 0. Four codes
    // of at most 10 bits add 40 to the 7 that may be left over, so one flush a group is enough.
    for (std::uint32_t i = nLiterals_; i > 0; i -= 4) {
        encodeSymbol(literalTable[literals_[i - 1]], literalState[3], literalBits);
        encodeSymbol(literalTable[literals_[i - 2]], literalState[2], literalBits);
        encodeSymbol(literalTable[literals_[i - 3]], literalState[1], literalBits);
        encodeSymbol(literalTable[literals_[i - 4]], literalState[0], literalBits);
        literalBits.flush();
    }
    int literalFinalBits;
    const std::size_t literalPayloadSize = literalBits.finish(literalFinalBits);

    // Triples, last first, behind 8 zero bytes.
    std::uint32_t lState = 0, mState = 0, dState = 0;
    std::memset(lmdPayload_.data(), 0, 8);
    ForwardBits lmdBits(lmdPayload_.data() + 8);
    // The payload is read from its end, so everything is written in reverse: last triple first, D
    // before M before L, and extra bits before the state bits of the same symbol. At most 54 bits
    // a triple and 7 left over stay within the 64-bit accumulator.
    for (std::uint32_t i = nMatches_; i-- > 0;) {
        const int ds = dSym[i], ms = mSym[i], ls = lSym[i];
        // The symbol names a range of distances; the offset from the range's base goes out as
        // plain extra bits. A repeated distance uses the symbol of the coded value 0, not that of
        // the real distance.
        lmdBits.write(dCoded[i] - static_cast<std::uint32_t>(kDBase[ds]), kDExtraBits[ds]);
        encodeSymbol(dTable[ds], dState, lmdBits);
        lmdBits.write(m_[i] - static_cast<std::uint32_t>(kMBase[ms]), kMExtraBits[ms]);
        encodeSymbol(mTable[ms], mState, lmdBits);
        lmdBits.write(l_[i] - static_cast<std::uint32_t>(kLBase[ls]), kLExtraBits[ls]);
        encodeSymbol(lTable[ls], lState, lmdBits);
        lmdBits.flush();
    }
    int lmdFinalBits;
    const std::size_t lmdPayloadSize = 8 + lmdBits.finish(lmdFinalBits);

    // Cuts the worst-case header space down to its real size and adds the payloads, keeping the
    // frequency codes already written. The header pointer is taken only afterwards, because this
    // resize can move the buffer.
    out_.resize(blockStart + headerSize + literalPayloadSize + lmdPayloadSize);
    std::uint8_t* header = out_.data() + blockStart;
    std::memcpy(header + headerSize, literalPayload_.data(), literalPayloadSize);
    std::memcpy(header + headerSize + literalPayloadSize, lmdPayload_.data(), lmdPayloadSize);

    // Sizes and counts take 20 bits each, and the final bit fields are stored with 7 added,
    // turning -7..0 into 0..7. The states saved here and below are those left after the last
    // symbol coded, where the reader begins.
    const std::uint64_t p0 = std::uint64_t{nLiterals_} | (std::uint64_t{literalPayloadSize} << 20) |
                             (std::uint64_t{nMatches_} << 40) | (std::uint64_t(literalFinalBits + 7) << 60);
    const std::uint64_t p1 = std::uint64_t{literalState[0]} | (std::uint64_t{literalState[1]} << 10) |
                             (std::uint64_t{literalState[2]} << 20) | (std::uint64_t{literalState[3]} << 30) |
                             (std::uint64_t{lmdPayloadSize} << 40) | (std::uint64_t(lmdFinalBits + 7) << 60);
    const std::uint64_t p2 = std::uint64_t{headerSize} | (std::uint64_t{lState} << 32) |
                             (std::uint64_t{mState} << 42) | (std::uint64_t{dState} << 52);
    store32(header, kV2Block);
    store32(header + 4, static_cast<std::uint32_t>(nRaw));
    store64(header + 8, p0);
    store64(header + 16, p1);
    store64(header + 24, p2);
}

// ---------------------------------------------------------------------------------------------------------
// The front end: hash chains of four, lazy choice between overlapping matches.

class LzfseEncoder {
public:
    LzfseEncoder(std::span<const std::uint8_t> in, std::vector<std::uint8_t>& out)
        : in_(in.data()), n_(static_cast<std::int64_t>(in.size())), blocks_(out) {
        for (auto& b : table_) b.fill({kInvalidPosition, 0});
    }

    void run();

private:
    static constexpr int kHashBits = 14;
    // Empty slots sit so far back that their distance from any position is at least 4 * kMaxD. The
    // distance test therefore rejects them even when the input's four bytes are zero and equal
    // their stored value.
    static constexpr std::int32_t kInvalidPosition = -4 * static_cast<std::int32_t>(kMaxD);
    static constexpr std::int64_t kMatchLengthCap = std::int64_t{100} * kMaxM;
    static constexpr std::int64_t kGoodMatch = 40;
    static constexpr std::int64_t kMaxWaitingLiterals = std::int64_t{8} * kMaxL;
    // Table positions are 32-bit, so they are moved down well before they could overflow; all
    // other positions are 64-bit.
    static constexpr std::int64_t kRebaseAt = std::int64_t{1} << 30;

    struct Entry {
        std::int32_t pos;  // relative to base_
        std::uint32_t value;
    };
    using Bucket = std::array<Entry, 4>;  // newest first
    struct Match {
        std::int64_t pos = 0, ref = 0, length = 0;
        std::int64_t end() const { return pos + length; }
    };

    static std::uint32_t hash(std::uint32_t x) { return (x * 2654435761u) >> (32 - kHashBits); }

    void emit(const Match& m);
    void emitLiterals(std::int64_t count);
    void rebase(std::int64_t pos);

    const std::uint8_t* in_;
    std::int64_t n_;
    BlockWriter blocks_;
    std::int64_t base_ = 0;        // positions in the table are relative to this
    std::int64_t literalStart_ = 0;  // first byte not yet covered by a triple
    std::array<Bucket, std::size_t{1} << kHashBits> table_;
};

// Writes literals without a match, as triples with M = 0. Their distance is 1 because 0 would mean
// a repeated distance in the coded form.
void LzfseEncoder::emitLiterals(std::int64_t count) {
    while (count > 0) {
        const auto l = static_cast<std::uint32_t>(std::min<std::int64_t>(count, kMaxL));
        blocks_.add(in_ + literalStart_, l, 0, 1);
        literalStart_ += l;
        count -= l;
    }
}

// Splits a match, with the literals before it, into triples within the format's limits. With kMaxL
// + 10 literals and length 2 * kMaxM + 5 it adds (kMaxL, 0, 1), (10, kMaxM, d), (0, kMaxM, d) and
// (0, 5, d). m.pos must not lie before literalStart_, or l would turn negative.
void LzfseEncoder::emit(const Match& m) {
    std::int64_t l = m.pos - literalStart_;
    std::int64_t length = m.length;
    const auto d = static_cast<std::uint32_t>(m.pos - m.ref);
    while (l > kMaxL) {
        blocks_.add(in_ + literalStart_, kMaxL, 0, 1);
        literalStart_ += kMaxL;
        l -= kMaxL;
    }
    while (length > kMaxM) {
        blocks_.add(in_ + literalStart_, static_cast<std::uint32_t>(l), kMaxM, d);
        literalStart_ += l + kMaxM;
        l = 0;
        length -= kMaxM;
    }
    blocks_.add(in_ + literalStart_, static_cast<std::uint32_t>(l), static_cast<std::uint32_t>(length), d);
    literalStart_ = m.end();
}

// Moves the base so that pos becomes 2^20 in table terms. An entry 100 bytes back stays 100 bytes
// back; one that would fall below kInvalidPosition is clamped there and remains out of reach.
void LzfseEncoder::rebase(std::int64_t pos) {
    const std::int64_t delta = pos - base_ - (std::int64_t{1} << 20);
    for (auto& b : table_) {
        for (auto& e : b) e.pos = static_cast<std::int32_t>(std::max<std::int64_t>(e.pos - delta, kInvalidPosition));
    }
    base_ += delta;
}

void LzfseEncoder::run() {
    Match pending;  // length 0: none
    // Stopping 8 bytes before the end keeps the 4-byte and 8-byte loads inside the input; the tail
    // goes out as literals unless a match covers it.
    for (std::int64_t pos = 0; pos + 8 < n_; ++pos) {
        if (pos - base_ >= kRebaseAt) rebase(pos);
        const std::uint32_t x = load32(in_ + pos);
        Bucket& bucket = table_[hash(x)];
        const Bucket candidates = bucket;
        const auto relative = static_cast<std::int32_t>(pos - base_);
        // The older three entries shift down and the oldest falls out. The copy in `candidates`
        // keeps the bucket as it was, so the position just inserted is not compared with itself.
        // Positions inside emitted matches are inserted too, for later matches to refer to.
        std::memcpy(&bucket[1], &candidates[0], 3 * sizeof(Entry));
        bucket[0] = {relative, x};
        if (pos < literalStart_) continue;  // inside a match already emitted

        Match best;
        const std::int64_t limit = n_ - pos - 8;
        for (const Entry& candidate : candidates) {
            if (candidate.value != x) continue;
            const std::int64_t distance = relative - candidate.pos;
            if (distance > kMaxD) continue;
            const std::int64_t ref = pos - distance;
            std::int64_t length = 4;
            while (length < limit) {
                // The lowest set bit of the XOR marks the first differing byte: a difference of
                // 0x10000 has 16 trailing zeros, so 2 more bytes are equal. The last load ends
                // within the input because length is below limit.
                const std::uint64_t diff = load64(in_ + pos + length) ^ load64(in_ + ref + length);
                if (diff != 0) {
                    length += std::countr_zero(diff) >> 3;
                    break;
                }
                length += 8;
            }
            // Candidates come newest first, and the strict comparison keeps the nearer one when
            // lengths are equal.
            if (length > best.length) best = {pos, ref, length};
        }

        if (best.length == 0) {
            // With nothing found for a long stretch, the held match is released, or one full
            // triple of literals goes out. A pending match must go first, as literalStart_ may not
            // pass its start while it is held.
            if (pos - literalStart_ > kMaxWaitingLiterals) {
                if (pending.length > 0) {
                    emit(pending);
                    pending = {};
                } else {
                    emitLiterals(kMaxL);
                }
            }
            continue;
        }
        best.length = std::min(best.length, kMatchLengthCap);
        // Grows the match backwards over equal bytes, taking them from the waiting literals. It
        // stops at literalStart_, so it never covers bytes already written, but it can run into
        // the pending match; the choice below resolves that.
        while (best.pos > literalStart_ && best.ref > 0 && in_[best.pos - 1] == in_[best.ref - 1]) {
            --best.pos, --best.ref, ++best.length;
        }
        // A match this long is taken at once and the pending one is dropped. No data is lost:
        // emit() counts its literals from literalStart_, so the dropped match's bytes go out as
        // literals or as part of this match.
        if (best.length >= kGoodMatch) {
            emit(best);
            pending = {};
        } else if (pending.length == 0) {
            pending = best;
        } else if (pending.end() <= best.pos) {
            emit(pending);
            pending = best;
        } else {
            // The two overlap, so only one can be used; the longer wins and a tie keeps the
            // earlier. Both are then forgotten, and the search resumes from the end of the one
            // emitted.
            emit(best.length > pending.length ? best : pending);
            pending = {};
        }
    }
    if (pending.length > 0) emit(pending);
    emitLiterals(n_ - literalStart_);
    blocks_.flush();
}

// ---------------------------------------------------------------------------------------------------------
// LZVN, for inputs of 8 to 4095 bytes.

class LzvnEncoder {
public:
    LzvnEncoder(std::span<const std::uint8_t> in, std::vector<std::uint8_t>& out)
        : in_(in.data()), n_(static_cast<std::int64_t>(in.size())), out_(out) {
        // Every slot starts as a true statement: these four bytes occur at position 0. No invalid
        // marker is needed, and at position 0 itself the distance of 0 is refused by consider().
        // The input must hold at least 4 bytes for this load.
        const std::uint32_t first = load32(in_);
        for (auto& b : table_) {
            b.pos.fill(0);
            b.value.fill(first);
        }
    }

    void run();

private:
    static constexpr int kHashBits = 14;
    static constexpr std::int64_t kMaxWaitingLiterals = 400;
    static constexpr std::int64_t kLiteralChunk = 271;

    struct Bucket {
        std::array<std::int32_t, 4> pos;
        std::array<std::uint32_t, 4> value;
    };
    struct Match {
        std::int64_t pos = 0, ref = 0, length = 0, score = 0;
        std::int64_t end() const { return pos + length; }
    };

    // Only the low three bytes of the loaded word take part, so places that agree on just 3 bytes
    // share a bucket and can be found.
    static std::uint32_t hash(std::uint32_t x) { return (((x & 0xFFFFFF) * 4161u) >> 12) & 0x3FFF; }

    std::int64_t extend(std::int64_t pos, std::int64_t ref) const;
    void consider(Match& best, std::int64_t pos, std::int64_t ref, bool previous) const;
    void literals(std::int64_t count);
    void matchChunks(std::int64_t length);
    void emit(const Match& m);
    void put(std::uint8_t b) { out_.push_back(b); }
    void putLiterals(std::int64_t count) {
        out_.insert(out_.end(), in_ + literalStart_, in_ + literalStart_ + count);
        literalStart_ += count;
    }

    const std::uint8_t* in_;
    std::int64_t n_;
    std::vector<std::uint8_t>& out_;
    std::int64_t literalStart_ = 0;
    std::int64_t previousD_ = 0;
    std::array<Bucket, std::size_t{1} << kHashBits> table_;
};

// Length of the match at pos from ref, at least its first 3 bytes being equal.
std::int64_t LzvnEncoder::extend(std::int64_t pos, std::int64_t ref) const {
    std::uint32_t diff = load32(in_ + pos) ^ load32(in_ + ref);
    if (diff != 0) return std::countr_zero(diff) >> 3;
    std::int64_t length = 4;
    while (pos + length + 4 < n_) {
        diff = load32(in_ + pos + length) ^ load32(in_ + ref + length);
        if (diff != 0) return length + (std::countr_zero(diff) >> 3);
        length += 4;
    }
    return length;
}

void LzvnEncoder::consider(Match& best, std::int64_t pos, std::int64_t ref, bool previous) const {
    const std::int64_t distance = pos - ref;
    if (distance < 1 || distance > kMaxLzvnD) return;
    Match m{pos, ref, extend(pos, ref), 0};
    // Table candidates agree on at least 3 bytes, but the one at the previous distance was not
    // compared beforehand, so extend() can return 0 to 2 for it.
    if (m.length < 3) return;
    while (m.pos > literalStart_ && m.ref > 0 && in_[m.pos - 1] == in_[m.ref - 1]) --m.pos, --m.ref, ++m.length;
    // The score is the length less the bytes of the opcode: 1 for a repeated distance, 2 below
    // 1536, otherwise 3. Four bytes at the previous distance score 3 and beat five bytes at
    // distance 2000, which score 2. On a tie, a match must end more than one byte later to replace
    // the best.
    m.score = previous ? m.length - 1 : distance < 1536 ? m.length - 2 : m.length - 3;
    if (m.score > best.score || (m.score == best.score && m.end() > best.end() + 1)) best = m;
}

// A count of 16 to 271 takes an opcode and a byte holding count - 16; 1 to 15 fit in the opcode
// itself. 300 literals become E0 FF with 271 bytes, then E0 0D with 29.
void LzvnEncoder::literals(std::int64_t count) {
    while (count > 15) {
        const std::int64_t chunk = std::min(count, kLiteralChunk);
        put(0xE0);
        put(static_cast<std::uint8_t>(chunk - 16));
        putLiterals(chunk);
        count -= chunk;
    }
    if (count > 0) {
        put(static_cast<std::uint8_t>(0xE0 | count));
        putLiterals(count);
    }
}

// Continues a match at the distance last used, as these opcodes carry none. They must therefore
// directly follow an opcode that set the distance, or be used when it equals previousD_.
void LzvnEncoder::matchChunks(std::int64_t length) {
    while (length > 15) {
        const std::int64_t chunk = std::min<std::int64_t>(length, 271);
        put(0xF0);
        put(static_cast<std::uint8_t>(chunk - 16));
        length -= chunk;
    }
    if (length > 0) put(static_cast<std::uint8_t>(0xF0 | length));
}

void LzvnEncoder::emit(const Match& m) {
    std::int64_t l = m.pos - literalStart_;
    std::int64_t length = m.length;
    const std::int64_t d = m.pos - m.ref;
    // Up to 3 literals ride on the match code; more go out first in literal codes.
    while (l > 15) {
        const std::int64_t chunk = std::min(l, kLiteralChunk);
        put(0xE0);
        put(static_cast<std::uint8_t>(chunk - 16));
        putLiterals(chunk);
        l -= chunk;
    }
    if (l > 3) {
        put(static_cast<std::uint8_t>(0xE0 | l));
        putLiterals(l);
        l = 0;
    }
    // The length that fits beside l literals in the opcode byte: 10 with none, 4 with three. The
    // cap keeps codes apart: two literals reach at most 0x9F, below the 0xA0 group, and three at
    // most 0xCF, below the 0xE0 literal codes.
    const std::int64_t first = std::min(length, 10 - 2 * l);
    if (d == previousD_) {
        // Without literals the repeat must use the 0xF0 codes, because the form below would give
        // 0x06 for a length of 3, the byte run() writes as the end mark.
        if (l == 0) {
            matchChunks(length);
            length = 0;
        } else {
            put(static_cast<std::uint8_t>((l << 6) | ((first - 3) << 3) | 6));
            putLiterals(l);
            length -= first;
        }
    } else if (d < 1536) {
        // Below 1536 the high part of the distance is 0 to 5, so the low three opcode bits never
        // take the values 6 (repeated distance) and 7 (16-bit distance).
        put(static_cast<std::uint8_t>((l << 6) | ((first - 3) << 3) | (d >> 8)));
        put(static_cast<std::uint8_t>(d & 0xFF));
        putLiterals(l);
        length -= first;
    } else if (d >= 16384 || length <= first || length > 34) {
        put(static_cast<std::uint8_t>((l << 6) | ((first - 3) << 3) | 7));
        put(static_cast<std::uint8_t>(d & 0xFF));
        put(static_cast<std::uint8_t>(d >> 8));
        putLiterals(l);
        length -= first;
    } else {
        // Packs a 14-bit distance and a length of 3 to 34 into three bytes, the length less 3
        // split between opcode and word. For l = 1, length 20 and d = 2000: 17 splits into 4 and
        // 1, the opcode is 0xAC and w is 8001, written as 41 1F.
        const std::int64_t w = (d << 2) | ((length - 3) & 3);
        put(static_cast<std::uint8_t>(0xA0 | (l << 3) | ((length - 3) >> 2)));
        put(static_cast<std::uint8_t>(w & 0xFF));
        put(static_cast<std::uint8_t>(w >> 8));
        putLiterals(l);
        length = 0;
    }
    // Whatever length did not fit the first opcode follows here; d has just been set, so the
    // distance need not be repeated.
    matchChunks(length);
    previousD_ = d;
    literalStart_ = m.end();
}

void LzvnEncoder::run() {
    Match pending;  // length 0: none
    for (std::int64_t pos = 0; pos + 8 < n_; ++pos) {
        const std::uint32_t x = load32(in_ + pos);
        Bucket& bucket = table_[hash(x)];
        const Bucket candidates = bucket;
        bucket.pos = {static_cast<std::int32_t>(pos), candidates.pos[0], candidates.pos[1], candidates.pos[2]};
        bucket.value = {x, candidates.value[0], candidates.value[1], candidates.value[2]};
        if (pos < literalStart_) continue;

        Match best;
        for (int k = 0; k < 4; ++k) {
            // Three equal bytes suffice, so the fourth byte of the stored word is masked out of
            // the comparison.
            if (((candidates.value[k] ^ x) & 0xFFFFFF) != 0) continue;
            consider(best, pos, candidates.pos[k], false);
        }
        // The previous distance is tried even when the table does not hold it, as its opcode is
        // the cheapest. The position test keeps the reference from falling before the input.
        if (previousD_ > 0 && pos - previousD_ >= 0) consider(best, pos, pos - previousD_, true);

        if (best.length == 0) {
            if (pos - literalStart_ >= kMaxWaitingLiterals) {
                if (pending.length > 0) {
                    emit(pending);
                    pending = {};
                } else {
                    literals(kLiteralChunk);
                }
            }
            continue;
        }
        if (pending.length == 0) {
            pending = best;
        } else if (pending.end() <= best.pos) {
            emit(pending);
            pending = best;
        } else {
            emit(best.score > pending.score ? best : pending);
            pending = {};
        }
    }
    literals(n_ - literalStart_);
    // The end opcode is 0x06 with seven zero bytes, so a payload always ends in these 8 bytes, and
    // they count in its size.
    put(0x06);
    for (int i = 0; i < 7; ++i) put(0);
}

// A piece's blocks, its matches reaching back no further than its own first byte.
std::vector<std::uint8_t> codePiece(std::size_t, std::span<const std::uint8_t> piece) {
    std::vector<std::uint8_t> blocks;
    blocks.reserve(piece.size() / 2 + 4096);
    // The match table alone takes 2^14 * 4 * 8 bytes, 512 KiB, and the block buffers come on top,
    // so the encoder lives on the heap rather than on a worker's stack.
    std::make_unique<LzfseEncoder>(piece, blocks)->run();
    return blocks;
}

}  // namespace

std::vector<std::uint8_t> lzfseCompress(std::span<const std::uint8_t> data, unsigned threads, std::size_t pieceSize) {
    if (pieceSize == 0) throw std::invalid_argument("lzfseCompress: the piece size is 0");
    std::vector<std::uint8_t> out;
    const std::size_t n = data.size();
    // This test comes before the piece size is looked at, so input of 8 to 4095 bytes is never cut
    // into pieces.
    if (n >= kLzvnMinInput && n < kLzfseMinInput) {
        std::vector<std::uint8_t> payload;
        payload.reserve(n + n / 8 + 16);
        auto encoder = std::make_unique<LzvnEncoder>(data, payload);
        encoder->run();
        if (payload.size() < n) {
            append32(out, kLzvnBlock);
            append32(out, static_cast<std::uint32_t>(n));
            append32(out, static_cast<std::uint32_t>(payload.size()));
            out.insert(out.end(), payload.begin(), payload.end());
            append32(out, kEndOfStream);
            return out;
        }
    } else if (n > pieceSize) {
        // Each piece is coded alone, its matches reaching back no further than its own first byte; the
        // pieces' blocks follow each other in one stream.
        // Room for the raw stream too, should coding not pay: untouched room costs no memory.
        out.reserve(n + 12);
        detail::codePieces(data, pieceSize, threads, out, codePiece);
        // Compares complete streams: the coded blocks plus the 4-byte end block against n + 12 for
        // raw. Equal sizes go to raw.
        if (out.size() + 4 < n + 12) {
            append32(out, kEndOfStream);
            return out;
        }
        out.clear();
    } else if (n >= kLzfseMinInput) {
        out.reserve(n / 2 + 4096);
        auto encoder = std::make_unique<LzfseEncoder>(data, out);
        encoder->run();
        append32(out, kEndOfStream);
        if (out.size() < n + 12) return out;
        out.clear();
        // Only about half of n was reserved here, so the buffer is given back first; otherwise the
        // larger reserve below could hold both at once. The branch above already has full room and
        // keeps it.
        out.shrink_to_fit();
    }
    out.reserve(n + 12);
    appendRawStream(out, data);
    return out;
}

// Calls `write` once, and a second time if coding did not pay, since the input is not kept. The
// callback must therefore be repeatable and deliver the same bytes each time, exactly `size` of
// them.
std::vector<std::uint8_t> lzfseCompressStreamed(std::uint64_t size, const std::function<void(const ByteSink&)>& write,
                                                unsigned threads, std::size_t pieceSize) {
    if (pieceSize == 0) throw std::invalid_argument("lzfseCompressStreamed: the piece size is 0");
    std::uint64_t written = 0;
    const auto check = [&] {
        if (written != size) throw std::logic_error("lzfseCompressStreamed: the input is not of the size given");
    };
    // An input too short for pieces is coded whole (below 4096 bytes as one LZVN block, whatever the piece size).
    if (size <= pieceSize || size < kLzfseMinInput) {
        std::vector<std::uint8_t> whole;
        whole.reserve(static_cast<std::size_t>(size));
        write([&](std::span<const std::uint8_t> bytes) {
            written += bytes.size();
            whole.insert(whole.end(), bytes.begin(), bytes.end());
        });
        check();
        return lzfseCompress(whole, threads, pieceSize);
    }
    const auto n = static_cast<std::size_t>(size);
    std::vector<std::uint8_t> out;
    // Room for the raw stream too, should coding not pay: untouched room costs no memory.
    out.reserve(n + 12);
    {
        // The inner scope destroys `pieces` before `out` is measured, extended or cleared below.
        detail::PieceStream pieces(pieceSize, streamedCoders(threads), out, codePiece);
        write([&](std::span<const std::uint8_t> bytes) {
            written += bytes.size();
            pieces.write(bytes);
        });
        check();
        pieces.finish();
    }
    if (out.size() + 4 < n + 12) {
        append32(out, kEndOfStream);
        return out;
    }
    // As appendRawStream: blocks of at most 2^31 bytes, each after its header.
    out.clear();
    std::size_t at = 0;
    write([&](std::span<const std::uint8_t> bytes) {
        while (!bytes.empty()) {
            if (at >= n) throw std::logic_error("lzfseCompressStreamed: the input is not of the size given");
            // A header is due whenever `at` reaches a multiple of 2^31, including 0. Its length
            // comes from the promised n, before the bytes have arrived: for n = 2^31 + 100 the
            // headers say 2^31 and 100.
            if (at % 0x80000000u == 0) {
                append32(out, kRawBlock);
                append32(out, static_cast<std::uint32_t>(std::min<std::size_t>(n - at, 0x80000000u)));
            }
            // A span that crosses a block boundary is split, so that the next header lands between
            // its two parts.
            const std::size_t take = std::min<std::size_t>(bytes.size(), 0x80000000u - at % 0x80000000u);
            out.insert(out.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(take));
            bytes = bytes.subspan(take);
            at += take;
        }
    });
    // Catches input that ended early, and a last span that ran past n after the check inside the
    // loop. Either would leave a header whose length does not match its data.
    if (at != n) throw std::logic_error("lzfseCompressStreamed: the input is not of the size given");
    append32(out, kEndOfStream);
    return out;
}

// For size 0 this gives 12, what appendRawStream writes for empty input. At an exact multiple of
// 2^31 it counts one block header more than the raw blocks need.
std::uint64_t lzfseStreamBound(std::uint64_t size) {
    // Coded pieces are kept only when shorter than the raw stream: its blocks of
    // at most 2^31 bytes, each with an 8-byte header, and the end block.
    return size + 8 * (size / 0x80000000u + 1) + 4;
}

namespace {

// Room in a small buffer of its own, handed to a sink whenever it is full.
class SinkRoom final : public ByteRoom {
public:
    explicit SinkRoom(const ByteSink& sink) : sink_(sink), buffer_(std::size_t{64} << 10) {}
    std::span<std::uint8_t> room() override { return std::span(buffer_).subspan(filled_); }
    // Flushing as soon as the buffer is full means room() never returns an empty span. A partly
    // filled buffer stays until flush() is called; the destructor does not send it.
    void fill(std::size_t n) override {
        filled_ += n;
        if (filled_ == buffer_.size()) flush();
    }
    void flush() {
        if (filled_ != 0) sink_(std::span(buffer_).first(filled_));
        filled_ = 0;
    }

private:
    const ByteSink& sink_;
    std::vector<std::uint8_t> buffer_;
    std::size_t filled_ = 0;
};

// The pieces being filled, as room for a writer; counts the bytes written.
class PieceRoom final : public ByteRoom {
public:
    PieceRoom(detail::PieceStream& pieces, std::uint64_t& written) : pieces_(pieces), written_(written) {}
    std::span<std::uint8_t> room() override { return pieces_.room(); }
    void fill(std::size_t n) override {
        written_ += n;
        pieces_.fill(n);
    }

private:
    detail::PieceStream& pieces_;
    std::uint64_t& written_;
};

// Coded pieces go to `out` before it is known whether coding pays. On nullopt the sink may already
// hold pieces without an end block, so the caller has to discard them. The input is asked for only
// once.
std::optional<std::uint64_t> compressStreamedTo(std::uint64_t size, const std::function<void(ByteRoom&)>& write,
                                                const ByteSink& out, unsigned threads, std::size_t pieceSize) {
    std::uint64_t written = 0;
    std::uint64_t coded = 0;
    {
        detail::PieceStream pieces(
            pieceSize, streamedCoders(threads),
            [&](std::span<const std::uint8_t> bytes) {
                coded += bytes.size();
                out(bytes);
            },
            codePiece);
        PieceRoom room(pieces, written);
        write(room);
        if (written != size) throw std::logic_error("lzfseCompressStreamedTo: the input is not of the size given");
        // Must come before `coded` is compared with the raw size, as pieces may still be in flight
        // until then.
        pieces.finish();
    }
    // As lzfseCompressStreamed decides: the coded pieces only when they are shorter than the raw stream.
    if (coded + 4 >= size + 12) return std::nullopt;
    std::vector<std::uint8_t> end;
    append32(end, kEndOfStream);
    out(end);
    return coded + 4;
}

}  // namespace

std::optional<std::uint64_t> lzfseCompressStreamedTo(std::uint64_t size,
                                                     const std::function<void(const ByteSink&)>& write,
                                                     const ByteSink& out, unsigned threads, std::size_t pieceSize) {
    if (pieceSize == 0) throw std::invalid_argument("lzfseCompressStreamedTo: the piece size is 0");
    if (size <= pieceSize || size < kLzfseMinInput) {
        const std::vector<std::uint8_t> whole = lzfseCompressStreamed(size, write, threads, pieceSize);
        out(whole);
        return whole.size();
    }
    // Wraps the span-giving writer as one that fills rooms, so both overloads share one path.
    // Unlike lzfseCompressStreamed, this never asks for the input a second time; the raw fallback
    // is left to the caller through nullopt.
    return compressStreamedTo(
        size, [&](ByteRoom& room) { write([&](std::span<const std::uint8_t> bytes) { room.write(bytes); }); }, out,
        threads, pieceSize);
}

std::optional<std::uint64_t> lzfseCompressStreamedTo(std::uint64_t size, const std::function<void(ByteRoom&)>& write,
                                                     const ByteSink& out, unsigned threads, std::size_t pieceSize) {
    if (pieceSize == 0) throw std::invalid_argument("lzfseCompressStreamedTo: the piece size is 0");
    if (size <= pieceSize || size < kLzfseMinInput) {
        // Short enough to be coded whole: the writer's bytes are gathered first.
        const std::vector<std::uint8_t> whole = lzfseCompressStreamed(
            size,
            [&](const ByteSink& sink) {
                SinkRoom room(sink);
                write(room);
                // Hands over the last, partly filled buffer. Without it the tail would be missing
                // and the size check in lzfseCompressStreamed would throw.
                room.flush();
            },
            threads, pieceSize);
        out(whole);
        return whole.size();
    }
    return compressStreamedTo(size, write, out, threads, pieceSize);
}

}  // namespace platform
