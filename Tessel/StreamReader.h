#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessel {

// Text encodings by the platform's codes.
enum class TextEncoding : std::uint64_t {
    ascii = 1,
    utf8 = 4,
    isoLatin1 = 5,
};

// Cuts a file into records separated by a delimiter (normally lines) and
// hands them out one by one, decoded with the given encoding (as UTF-8 text).
// The file is read in chunks of a fixed size.
class StreamReader {
public:
    // Why the last nextLine() gave no record.
    enum class Stop { none, endOfFile, decodingError, readError, recordTooLong };

    // No reader when the path names no regular file (a folder, a pipe, a
    // device: see platform/RegularFile.h), the file cannot be opened for
    // reading, the delimiter cannot be encoded in the encoding, or the chunk
    // size is not positive.
    //
    // With a maximum record length, a record of more bytes than that (without
    // its delimiter) is not gathered: the reader stops on it with
    // Stop::recordTooLong, having held at most that many bytes and a chunk,
    // and gives none from then on until rewind(). Without one, records of any
    // length are returned whole.
    static std::unique_ptr<StreamReader> open(const std::filesystem::path& path, std::string_view delimiter,
                                              TextEncoding encoding, std::int64_t chunkSize,
                                              std::optional<std::size_t> maximumRecordLength = std::nullopt);
    ~StreamReader();
    StreamReader(const StreamReader&) = delete;
    StreamReader& operator=(const StreamReader&) = delete;

    // The next record without its delimiter; none at the end of the file and
    // for a record that does not decode (that record is consumed either way).
    std::optional<std::string> nextLine();
    // The same without a copy: the view stays valid until the next call.
    std::optional<std::string_view> nextLineView();

    void rewind();
    void close();

    // Whether the last none came from an undecodable record, a read error or
    // a record too long rather than from the end of the file.
    Stop lastStop() const { return lastStop_; }
    // After Stop::recordTooLong: the first maximumRecordLength bytes of that
    // record, undecoded; valid until rewind() or close().
    std::string_view overlongRecordStart() const { return overlongStart_; }
    bool stoppedOnDecodingError() const { return lastStop_ == Stop::decodingError; }
    bool atEof() const { return atEof_; }

    // Iteration: every step calls nextLine and ends at the first none. All
    // iterators share the reader's position.
    class Iterator {
    public:
        using value_type = std::string;
        using difference_type = std::ptrdiff_t;
        Iterator() = default;
        explicit Iterator(StreamReader* reader) : reader_(reader) { ++*this; }
        const std::string& operator*() const { return line_; }
        const std::string* operator->() const { return &line_; }
        Iterator& operator++() {
            auto next = reader_->nextLine();
            if (next) {
                line_ = std::move(*next);
            } else {
                reader_ = nullptr;
            }
            return *this;
        }
        bool operator==(const Iterator& other) const { return reader_ == other.reader_; }

    private:
        StreamReader* reader_ = nullptr;
        std::string line_;
    };
    Iterator begin() { return Iterator(this); }
    Iterator end() { return Iterator(); }

private:
    StreamReader(int fd, TextEncoding encoding, std::int64_t chunkSize, std::string delimiter,
                 std::optional<std::size_t> maximumRecordLength);
    bool decode(std::string_view bytes);
    bool tooLong(std::size_t recordLength) const {
        return maximumRecordLength_ && recordLength > *maximumRecordLength_;
    }
    std::nullopt_t stopOnOverlongRecord();

    TextEncoding encoding_;
    std::int64_t chunkSize_;
    int fd_ = -1;
    // The file's size at opening and what is left of it to read: a file that
    // grows meanwhile (a writer that does not stop) is read as it was then.
    std::uint64_t size_ = 0;
    std::uint64_t unread_ = 0;
    std::vector<char> buffer_;   // bytes read and not yet handed out start at bufferStart_
    std::size_t bufferStart_ = 0;
    std::string delimData_;
    std::optional<std::size_t> maximumRecordLength_;
    std::string_view overlongStart_;  // set once the reader stopped on a record too long
    bool atEof_ = false;
    Stop lastStop_ = Stop::none;
    std::string decoded_;        // holds the last record when decoding had to convert it
    std::string_view lastRecord_;
};

}  // namespace tessel
