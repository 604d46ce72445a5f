#pragma once

#include "Tessel/Logger.h"
#include "platform/InputStream.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tessel {

// Thrown when a reader is made from a file location whose stream reports an
// error right after opening.
class StreamError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads typed values one after another from a byte stream, little-endian or,
// when made with bigEndian, big-endian. Reads never throw: each returns the
// number of bytes the stream delivered (0 when nothing, -1 on a stream error)
// and leaves its target alone when it could not read the whole value.
//
// Beyond the counts, the reader keeps one sticky flag, shortRead(): it is set
// by every read that got fewer bytes than it asked for (including a read on a
// stream with no bytes left), so a caller can turn any cut-off item into its
// own error. A text longer than the buffer is skipped whole and does not set it.
class Reader {
public:
    static constexpr std::int64_t kBufferSize = 1024;

    // From a file location: no reader for an absent location; throws
    // StreamError when the file cannot be opened. The reader closes the stream.
    static std::unique_ptr<Reader> fromFile(const std::optional<std::filesystem::path>& location, bool bigEndian,
                                            std::optional<Logger> logger = std::nullopt);

    // Over an existing stream, which the caller opens and closes.
    Reader(platform::InputStream& stream, bool bigEndian, std::optional<Logger> logger = std::nullopt);
    ~Reader();
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    bool hasBytesAvailable() const;
    bool bigEndian() const { return bigEndian_; }

    bool shortRead() const { return shortRead_; }
    void clearShortRead() { shortRead_ = false; }

    // Typed reads into a target.
    std::int64_t read(std::uint8_t& value);
    std::int64_t read(std::int8_t& value);
    std::int64_t read(std::uint16_t& value);
    std::int64_t read(std::int16_t& value);
    std::int64_t read(std::uint32_t& value);
    std::int64_t read(std::int32_t& value);
    // Four bytes taken as an unsigned 32-bit value, stored zero-extended.
    std::int64_t readInt(std::int64_t& value);
    std::int64_t read(std::uint64_t& value);
    std::int64_t read(std::int64_t& value);
    std::int64_t read(float& value);
    std::int64_t read(double& value);

    // Value-returning forms: 0 when the value could not be read.
    std::uint8_t readUInt8();
    std::int8_t readInt8();
    std::uint16_t readUInt16();
    std::int16_t readInt16();
    std::uint32_t readUInt32();
    std::int32_t readInt32();
    std::int64_t readInt();
    std::uint64_t readUInt64();
    std::int64_t readInt64();
    float readFloat();
    double readDouble();

    // Text of a given length (0 to 1024 bytes), decoded as UTF-8.
    std::int64_t read(std::string& text, std::int64_t length);
    std::string readString(std::int64_t length);
    // Text behind a 16-bit length prefix.
    std::int64_t read(std::string& text);
    std::string readString();

    // Skips up to 1024 bytes.
    std::int64_t offset(std::int64_t length);

    // Raw bytes, no size limit.
    std::int64_t read(std::vector<std::uint8_t>& data, std::int64_t length);
    std::vector<std::uint8_t> readData(std::int64_t length);

    // Arrays of count elements read one after another. A count of 0 or less
    // gives an empty array. The result never holds more elements than the
    // stream delivered: at the first element that cannot be read whole the
    // read stops and shortRead() is set. zeroNonFinite replaces infinities
    // and NaN by 0 in the float forms.
    template <typename T>
    std::vector<T> readArray(std::int64_t count, bool zeroNonFinite = false);
    template <typename T>
    std::vector<T> readArray(std::uint32_t count, bool zeroNonFinite = false) {
        return readArray<T>(static_cast<std::int64_t>(count), zeroNonFinite);
    }
    // innerCount arrays of innerLength elements, one after the other.
    template <typename T>
    std::vector<std::vector<T>> readMatrix(std::int64_t innerLength, std::int64_t innerCount, bool zeroNonFinite = false);

private:
    template <typename T>
    std::int64_t readValue(T& value, const char* name, long number);
    std::int64_t fillBuffer(std::int64_t length);
    void warn(const char* name, long number) const;
    std::string decodeBuffer(std::int64_t length) const;

    std::unique_ptr<platform::InputStream> ownedStream_;
    platform::InputStream* stream_;
    bool bigEndian_ = false;
    bool needsToCloseStream_ = false;
    std::optional<Logger> logger_;
    bool shortRead_ = false;

    mutable std::mutex bufferMutex_;  // serialises every access to buffer_
    std::array<std::uint8_t, kBufferSize> buffer_{};
};

extern template std::vector<std::uint8_t> Reader::readArray<std::uint8_t>(std::int64_t, bool);
extern template std::vector<std::uint16_t> Reader::readArray<std::uint16_t>(std::int64_t, bool);
extern template std::vector<std::uint32_t> Reader::readArray<std::uint32_t>(std::int64_t, bool);
extern template std::vector<std::uint64_t> Reader::readArray<std::uint64_t>(std::int64_t, bool);
extern template std::vector<float> Reader::readArray<float>(std::int64_t, bool);
extern template std::vector<double> Reader::readArray<double>(std::int64_t, bool);
extern template std::vector<std::vector<std::uint8_t>> Reader::readMatrix<std::uint8_t>(std::int64_t, std::int64_t, bool);
extern template std::vector<std::vector<std::uint16_t>> Reader::readMatrix<std::uint16_t>(std::int64_t, std::int64_t, bool);
extern template std::vector<std::vector<std::uint32_t>> Reader::readMatrix<std::uint32_t>(std::int64_t, std::int64_t, bool);
extern template std::vector<std::vector<std::uint64_t>> Reader::readMatrix<std::uint64_t>(std::int64_t, std::int64_t, bool);
extern template std::vector<std::vector<float>> Reader::readMatrix<float>(std::int64_t, std::int64_t, bool);
extern template std::vector<std::vector<double>> Reader::readMatrix<double>(std::int64_t, std::int64_t, bool);

}  // namespace tessel
