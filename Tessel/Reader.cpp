/*
 * Reads numbers, texts, byte blocks, arrays and matrices one after another from a platform input
 * stream, in either byte order. Numbers go through readValue(), which arrays and matrices reach
 * element by element, so byte order is handled in one place. Texts pass through a fixed buffer
 * guarded by a mutex, while byte blocks go from the stream into their own vector. Reading consumes
 * the stream, so calls must follow the order of the items in it. Reads that come up short set
 * shortRead_ and hand back what they got instead of throwing.
 */
#include "Tessel/Reader.h"

#include "platform/StandardOutput.h"
#include "platform/Utf8.h"
#include "platform/detail/HugePages.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <type_traits>

namespace tessel {
namespace {

// Swaps through an unsigned integer of the same width, copied with memcpy, so that floats and
// doubles can be reversed by their bits without breaking the aliasing rules.
template <typename T>
T byteSwapped(T value) {
    if constexpr (sizeof(T) == 1) {
        return value;
    } else {
        using U = std::conditional_t<sizeof(T) == 2, std::uint16_t,
                                     std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>>;
        U bits;
        std::memcpy(&bits, &value, sizeof bits);
        if constexpr (sizeof(T) == 2) {
            // The shifts are done in int, so the cast must drop the surplus high byte: 0x1234
            // gives 0x123412, cut to 0x3412.
            bits = static_cast<U>((bits >> 8) | (bits << 8));
        } else if constexpr (sizeof(T) == 4) {
            bits = __builtin_bswap32(bits);
        } else {
            bits = __builtin_bswap64(bits);
        }
        T out;
        std::memcpy(&out, &bits, sizeof out);
        return out;
    }
}

// Names and numbers of the typed reads, as their warnings give them.
template <typename T>
struct ReadName;
// The primary template is only declared, so naming a type that has no entry here fails to compile.
template <> struct ReadName<std::uint8_t> { static constexpr const char* name = "read(uint8:)"; static constexpr long number = 162; };
template <> struct ReadName<std::int8_t> { static constexpr const char* name = "read(int8:)"; static constexpr long number = 185; };
template <> struct ReadName<std::uint16_t> { static constexpr const char* name = "read(uint16:)"; static constexpr long number = 208; };
template <> struct ReadName<std::int16_t> { static constexpr const char* name = "read(int16:)"; static constexpr long number = 232; };
template <> struct ReadName<std::uint32_t> { static constexpr const char* name = "read(uint32:)"; static constexpr long number = 255; };
template <> struct ReadName<std::int32_t> { static constexpr const char* name = "read(int32:)"; static constexpr long number = 279; };
template <> struct ReadName<std::uint64_t> { static constexpr const char* name = "read(uint64:)"; static constexpr long number = 326; };
template <> struct ReadName<std::int64_t> { static constexpr const char* name = "read(int64:)"; static constexpr long number = 350; };
template <> struct ReadName<float> { static constexpr const char* name = "read(float:)"; static constexpr long number = 374; };
template <> struct ReadName<double> { static constexpr const char* name = "read(double:)"; static constexpr long number = 400; };

// Begins with a space because warn() appends it directly to the number.
constexpr const char* kStreamEmpty = " stream does not contain bytes to read";

}  // namespace

// Gives null when there is no location, and throws the stream's error before any Reader exists
// when opening fails.
std::unique_ptr<Reader> Reader::fromFile(const std::optional<std::filesystem::path>& location, bool bigEndian,
                                         std::optional<Logger> logger) {
    if (!location) return nullptr;
    auto stream = std::make_unique<platform::FileInputStream>(*location);
    stream->open();
    if (auto error = stream->streamError()) throw StreamError(*error);
    auto reader = std::make_unique<Reader>(*stream, bigEndian, std::move(logger));
    // The reader already points at this stream. Moving the unique_ptr leaves the stream object
    // where it is, so that pointer stays valid.
    reader->ownedStream_ = std::move(stream);
    // Makes the destructor close the stream that was opened here.
    reader->needsToCloseStream_ = true;
    return reader;
}

// Keeps only a pointer to the stream, so a caller who passes its own must keep it alive as long as
// the reader is used.
Reader::Reader(platform::InputStream& stream, bool bigEndian, std::optional<Logger> logger)
    : stream_(&stream), bigEndian_(bigEndian), logger_(std::move(logger)) {}

// The body runs before the members are destroyed, so an owned stream still exists when it is
// closed.
Reader::~Reader() {
    if (needsToCloseStream_) {
        stream_->close();
        needsToCloseStream_ = false;
    }
}

bool Reader::hasBytesAvailable() const { return stream_->hasBytesAvailable(); }

void Reader::warn(const char* name, long number) const {
    // Checked first so that no text is built for an entry that the logger would drop.
    if (!logger_ || !logger_->admits(LogLevel::warning)) return;
    LogEntry entry;
    entry.level = LogLevel::warning;
    // For a byte this reads "read(uint8:):162 stream does not contain bytes to read".
    entry.message = std::string(name) + ":" + std::to_string(number) + kStreamEmpty;
    entry.source = "Tessel";
    entry.file = "Tessel/Reader";
    entry.function = name;
    entry.line = number;
    logger_->log(entry);
}

// Assigns value only when its full width arrived; otherwise the caller's value stays as it was and
// the stream's count is returned. Running out before the read warns and sets shortRead_, while a
// read that stops partway sets the flag without a warning, its bytes consumed.
template <typename T>
std::int64_t Reader::readValue(T& value, const char* name, long number) {
    if (!hasBytesAvailable()) {
        warn(name, number);
        shortRead_ = true;
        return 0;
    }
    std::uint8_t bytes[sizeof(T)] = {};
    const std::int64_t count = stream_->read(bytes, sizeof(T));
    if (count != static_cast<std::int64_t>(sizeof(T))) {
        shortRead_ = true;
        return count;
    }
    T read;
    std::memcpy(&read, bytes, sizeof(T));
    // The copy in memory is taken as little-endian, so only big-endian streams need the swap:
    // bytes 12 34 load as 0x3412 and become 0x1234.
    value = bigEndian_ ? byteSwapped(read) : read;
    return count;
}

std::int64_t Reader::read(std::uint8_t& v) { return readValue(v, ReadName<std::uint8_t>::name, ReadName<std::uint8_t>::number); }
std::int64_t Reader::read(std::int8_t& v) { return readValue(v, ReadName<std::int8_t>::name, ReadName<std::int8_t>::number); }
std::int64_t Reader::read(std::uint16_t& v) { return readValue(v, ReadName<std::uint16_t>::name, ReadName<std::uint16_t>::number); }
std::int64_t Reader::read(std::int16_t& v) { return readValue(v, ReadName<std::int16_t>::name, ReadName<std::int16_t>::number); }
std::int64_t Reader::read(std::uint32_t& v) { return readValue(v, ReadName<std::uint32_t>::name, ReadName<std::uint32_t>::number); }
std::int64_t Reader::read(std::int32_t& v) { return readValue(v, ReadName<std::int32_t>::name, ReadName<std::int32_t>::number); }
std::int64_t Reader::read(std::uint64_t& v) { return readValue(v, ReadName<std::uint64_t>::name, ReadName<std::uint64_t>::number); }
std::int64_t Reader::read(std::int64_t& v) { return readValue(v, ReadName<std::int64_t>::name, ReadName<std::int64_t>::number); }
std::int64_t Reader::read(float& v) { return readValue(v, ReadName<float>::name, ReadName<float>::number); }
std::int64_t Reader::read(double& v) { return readValue(v, ReadName<double>::name, ReadName<double>::number); }

// Takes four bytes, unlike the std::int64_t overload of read(), which takes eight. They are
// widened without a sign, so FF FF FF FF gives 4294967295 and not -1.
std::int64_t Reader::readInt(std::int64_t& value) {
    std::uint32_t bits = 0;
    const std::int64_t count = readValue(bits, "read(int:)", 302);
    if (count == 4) value = static_cast<std::int64_t>(bits);
    return count;
}

// These forms return 0 when the read fails, which looks the same as a stored zero; shortRead_ is
// what tells the two apart.
std::uint8_t Reader::readUInt8() { std::uint8_t v = 0; read(v); return v; }
std::int8_t Reader::readInt8() { std::int8_t v = 0; read(v); return v; }
std::uint16_t Reader::readUInt16() { std::uint16_t v = 0; read(v); return v; }
std::int16_t Reader::readInt16() { std::int16_t v = 0; read(v); return v; }
std::uint32_t Reader::readUInt32() { std::uint32_t v = 0; read(v); return v; }
std::int32_t Reader::readInt32() { std::int32_t v = 0; read(v); return v; }
std::int64_t Reader::readInt() { std::int64_t v = 0; readInt(v); return v; }
std::uint64_t Reader::readUInt64() { std::uint64_t v = 0; read(v); return v; }
std::int64_t Reader::readInt64() { std::int64_t v = 0; read(v); return v; }
float Reader::readFloat() { float v = 0; read(v); return v; }
double Reader::readDouble() { double v = 0; read(v); return v; }

// Lets the stream write up to length bytes into the start of a copy of the
// buffer, then stores the copy back; both steps hold the buffer's lock.
std::int64_t Reader::fillBuffer(std::int64_t length) {
    // Working on a copy keeps the lock free while the stream is read, which may take long.
    // Starting from the current contents means that bytes the stream does not deliver keep their
    // earlier values. The length must not exceed kBufferSize; callers check this.
    std::array<std::uint8_t, kBufferSize> copy;
    {
        std::lock_guard lock(bufferMutex_);
        copy = buffer_;
    }
    const std::int64_t count = stream_->read(copy.data(), length);
    {
        std::lock_guard lock(bufferMutex_);
        buffer_ = copy;
    }
    // A negative count from the stream also lands here.
    if (count < length) shortRead_ = true;
    return count;
}

// Needs a length from 0 to kBufferSize. Bytes that are not valid UTF-8 give an empty text, so
// callers can return a positive count together with no text.
std::string Reader::decodeBuffer(std::int64_t length) const {
    std::lock_guard lock(bufferMutex_);
    const auto n = static_cast<std::size_t>(length);
    if (!platform::isValidUtf8(buffer_.data(), n)) return {};
    return std::string(reinterpret_cast<const char*>(buffer_.data()), n);
}

// Skips bytes by reading them into the shared buffer, replacing what it held. A length above
// kBufferSize is refused whole: nothing is consumed and the position stays put.
std::int64_t Reader::offset(std::int64_t length) {
    if (!hasBytesAvailable() || length > kBufferSize) {
        warn("offset(length:)", 76);
        shortRead_ = true;
        return 0;
    }
    if (length <= 0) return 0;
    return fillBuffer(length);
}

// When the read is refused, text keeps its old contents; a length of zero or less clears it.
std::int64_t Reader::read(std::string& text, std::int64_t length) {
    if (!hasBytesAvailable() || length > kBufferSize) {
        warn("read(string:length:)", 136);
        shortRead_ = true;
        return 0;
    }
    text.clear();
    if (length <= 0) return 0;
    const std::int64_t count = fillBuffer(length);
    text = decodeBuffer(length);
    return count;
}

std::string Reader::readString(std::int64_t length) {
    std::string text;
    read(text, length);
    return text;
}

// Reads a text preceded by its 16-bit length in the stream's byte order. The count returned leaves
// out the two prefix bytes: big-endian 00 03 61 62 63 gives "abc" and 3. An empty text returns 2,
// the prefix alone, and one too long for the buffer returns -1.
std::int64_t Reader::read(std::string& text) {
    // Returning here keeps the end of the stream quiet; the prefix read below would warn and set
    // shortRead_.
    if (!hasBytesAvailable()) return 0;
    text.clear();
    std::uint16_t length = 0;
    const std::int64_t prefix = read(length);
    // A cut-off prefix leaves length at 0, so its count is passed on before length is looked at.
    if (prefix != 2) return prefix;
    if (length == 0) return 2;
    if (length > kBufferSize) {
        platform::printLine("buffer to small ---> !!!!");
        // The text is skipped whole so that the items after it are read in step.
        std::vector<std::uint8_t> skipped(length);
        if (stream_->read(skipped.data(), length) != length) shortRead_ = true;
        return -1;
    }
    const std::int64_t count = fillBuffer(length);
    text = decodeBuffer(length);
    return count;
}

std::string Reader::readString() {
    std::string text;
    read(text);
    return text;
}

std::int64_t Reader::read(std::vector<std::uint8_t>& data, std::int64_t length) {
    if (length <= 0) {
        data.clear();
        return 0;
    }
    // Never allocate more than the stream can still deliver, but always ask it:
    // a file stream learns of its end only when a read meets it.
    std::int64_t want = length;
    // With 1000 bytes asked for and 200 left, 200 are requested. The minimum of 1 makes sure the
    // read still takes place when nothing seems to be left.
    if (auto remaining = stream_->remainingBytes()) want = std::min(want, std::max<std::int64_t>(*remaining, 1));
    std::vector<std::uint8_t> block;
    block.reserve(static_cast<std::size_t>(want));
    // Has to stand between reserve(), which provides the memory, and resize(), whose zero fill
    // first touches it.
    platform::detail::adviseHugePages(block.data(), block.capacity());
    block.resize(static_cast<std::size_t>(want));
    const std::int64_t count = stream_->read(block.data(), want);
    // Cuts the block to the bytes delivered; a negative count must become 0 before the unsigned
    // cast.
    block.resize(static_cast<std::size_t>(std::max<std::int64_t>(count, 0)));
    // Compared with length and not want, so a request reduced above still counts as short.
    if (count < length) shortRead_ = true;
    data = std::move(block);
    return count;
}

std::vector<std::uint8_t> Reader::readData(std::int64_t length) {
    std::vector<std::uint8_t> data;
    read(data, length);
    return data;
}

// Stops at the first element that does not arrive whole and returns those before it, so the result
// may be shorter than count. With zeroNonFinite, infinities and NaN in floating-point arrays
// become 0.
template <typename T>
std::vector<T> Reader::readArray(std::int64_t count, bool zeroNonFinite) {
    std::vector<T> result;
    if (count <= 0) return result;
    std::int64_t reserve = std::min<std::int64_t>(count, 1 << 16);
    if (auto remaining = stream_->remainingBytes()) {
        // Keeps a count read from damaged data from reserving huge memory: 1000 doubles with 80
        // bytes left reserve room for 10. When the stream cannot tell what remains, at most 65536
        // elements are reserved and the vector grows as needed.
        reserve = std::min<std::int64_t>(count, *remaining / static_cast<std::int64_t>(sizeof(T)));
    }
    result.reserve(static_cast<std::size_t>(reserve));
    for (std::int64_t i = 0; i < count; ++i) {
        T value{};
        if (read(value) != static_cast<std::int64_t>(sizeof(T))) {
            shortRead_ = true;
            break;
        }
        if constexpr (std::is_floating_point_v<T>) {
            if (zeroNonFinite && !std::isfinite(value)) value = 0;
        }
        result.push_back(value);
    }
    return result;
}

// Reads innerCount rows of innerLength values each, one row after another.
template <typename T>
std::vector<std::vector<T>> Reader::readMatrix(std::int64_t innerLength, std::int64_t innerCount, bool zeroNonFinite) {
    std::vector<std::vector<T>> result;
    if (innerCount <= 0) return result;
    if (innerLength <= 0) {
        // Empty rows read nothing. A row count that no data could justify is
        // refused rather than allocated.
        const std::int64_t plausible = stream_->remainingBytes().value_or(0) + (1 << 16);
        if (innerCount > plausible) {
            shortRead_ = true;
            return result;
        }
        result.resize(static_cast<std::size_t>(innerCount));
        return result;
    }
    for (std::int64_t row = 0; row < innerCount; ++row) {
        auto values = readArray<T>(innerLength, zeroNonFinite);
        // Only full rows are kept, so the result stays rectangular: ten values read as rows of
        // four give two rows, and the last two values are consumed but dropped.
        const bool complete = static_cast<std::int64_t>(values.size()) == innerLength;
        if (complete) result.push_back(std::move(values));
        if (!complete) break;
    }
    return result;
}

// The template bodies live in this file, so other files can link only against the element types
// listed here. A further type needs its own line, as well as a read() overload for its elements.
template std::vector<std::uint8_t> Reader::readArray<std::uint8_t>(std::int64_t, bool);
template std::vector<std::uint16_t> Reader::readArray<std::uint16_t>(std::int64_t, bool);
template std::vector<std::uint32_t> Reader::readArray<std::uint32_t>(std::int64_t, bool);
template std::vector<std::uint64_t> Reader::readArray<std::uint64_t>(std::int64_t, bool);
template std::vector<float> Reader::readArray<float>(std::int64_t, bool);
template std::vector<double> Reader::readArray<double>(std::int64_t, bool);
template std::vector<std::vector<std::uint8_t>> Reader::readMatrix<std::uint8_t>(std::int64_t, std::int64_t, bool);
template std::vector<std::vector<std::uint16_t>> Reader::readMatrix<std::uint16_t>(std::int64_t, std::int64_t, bool);
template std::vector<std::vector<std::uint32_t>> Reader::readMatrix<std::uint32_t>(std::int64_t, std::int64_t, bool);
template std::vector<std::vector<std::uint64_t>> Reader::readMatrix<std::uint64_t>(std::int64_t, std::int64_t, bool);
template std::vector<std::vector<float>> Reader::readMatrix<float>(std::int64_t, std::int64_t, bool);
template std::vector<std::vector<double>> Reader::readMatrix<double>(std::int64_t, std::int64_t, bool);

}  // namespace tessel
