/*
 * Cuts a file into records through one byte buffer, in which the bytes not yet handed out start at
 * bufferStart_. nextLineView() searches them for the delimiter, appends a chunk while none is
 * found, and passes the record's bytes to decode(), which leaves the text in lastRecord_;
 * nextLine() copies that. Views point into buffer_ or decoded_, so a later call can invalidate
 * them. lastStop_ tells why a call gave nothing. After a decoding error the next call goes on with
 * the following record, while the end of the file, a read error or an overlong record lasts until
 * rewind().
 */
#include "Tessel/StreamReader.h"

#include "platform/RegularFile.h"
#include "platform/Utf8.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace tessel {
namespace {

using platform::isAscii;
using platform::isValidUtf8;

// The delimiter as bytes in the encoding, or none when it cannot be represented.
std::optional<std::string> encodeDelimiter(std::string_view delimiter, TextEncoding encoding) {
    switch (encoding) {
        case TextEncoding::ascii:
            if (!isAscii(delimiter)) return std::nullopt;
            return std::string(delimiter);
        case TextEncoding::utf8:
            return std::string(delimiter);
        case TextEncoding::isoLatin1: {
            std::string out;
            for (std::size_t i = 0; i < delimiter.size(); ++i) {
                const auto c = static_cast<unsigned char>(delimiter[i]);
                if (c < 0x80) {
                    out += static_cast<char>(c);
                } else if ((c == 0xC2 || c == 0xC3) && i + 1 < delimiter.size()) {
                    // Joins the two UTF-8 bytes into one Latin-1 byte: C3 A9 (é) gives (3 << 6) |
                    // 0x29 = 0xE9.
                    out += static_cast<char>(((c & 0x03) << 6) | (static_cast<unsigned char>(delimiter[++i]) & 0x3F));
                } else {
                    // Latin-1 ends at U+00FF, and lead bytes above 0xC3 stand for higher code
                    // points.
                    return std::nullopt;
                }
            }
            return out;
        }
    }
    return std::nullopt;
}

}  // namespace

std::unique_ptr<StreamReader> StreamReader::open(const std::filesystem::path& path, std::string_view delimiter,
                                                 TextEncoding encoding, std::int64_t chunkSize,
                                                 std::optional<std::size_t> maximumRecordLength) {
    if (chunkSize <= 0) return nullptr;
    auto delimData = encodeDelimiter(delimiter, encoding);
    // An empty delimiter would match at once without moving bufferStart_, giving empty records
    // forever.
    if (!delimData || delimData->empty()) return nullptr;
    const platform::OpenedFile file = platform::openRegularFile(path);
    if (file.descriptor < 0) return nullptr;
    return std::unique_ptr<StreamReader>(
        new StreamReader(file.descriptor, encoding, chunkSize, std::move(*delimData), maximumRecordLength));
}

StreamReader::StreamReader(int fd, TextEncoding encoding, std::int64_t chunkSize, std::string delimiter,
                           std::optional<std::size_t> maximumRecordLength)
    : encoding_(encoding),
      chunkSize_(chunkSize),
      fd_(fd),
      delimData_(std::move(delimiter)),
      maximumRecordLength_(maximumRecordLength) {
    buffer_.reserve(static_cast<std::size_t>(std::min<std::int64_t>(chunkSize_, 1 << 24)));
    struct stat info {};
    // When fstat fails or reports 0, size_ stays 0 and the first nextLineView() ends without
    // reading.
    if (::fstat(fd_, &info) == 0 && info.st_size > 0) size_ = static_cast<std::uint64_t>(info.st_size);
    unread_ = size_;
}

StreamReader::~StreamReader() { close(); }

void StreamReader::close() {
    if (fd_ >= 0) {
        ::close(fd_);
        // Makes a second close(), such as the destructor's, do nothing.
        fd_ = -1;
    }
}

// Goes back to the first record, again up to the size found at opening. overlongStart_ is reset
// because it points into the buffer being cleared. After close() only the state is reset, and the
// next call reports the end of the file.
void StreamReader::rewind() {
    if (fd_ >= 0) ::lseek(fd_, 0, SEEK_SET);
    unread_ = size_;
    buffer_.clear();
    bufferStart_ = 0;
    atEof_ = false;
    overlongStart_ = {};
    lastStop_ = Stop::none;
}

// The pending bytes from bufferStart_ are the start of a record too long: they
// stay in the buffer for overlongRecordStart(), and no more is read.
std::nullopt_t StreamReader::stopOnOverlongRecord() {
    // Called only after tooLong() returned true, so maximumRecordLength_ holds a value here.
    const std::size_t pending = buffer_.size() - bufferStart_;
    overlongStart_ = std::string_view(buffer_.data() + bufferStart_, std::min(pending, *maximumRecordLength_));
    lastStop_ = Stop::recordTooLong;
    return std::nullopt;
}

// Sets lastRecord_ to the text as UTF-8, or returns false and leaves it as it was. Bytes that are
// already valid are not copied: the view then points into buffer_.
bool StreamReader::decode(std::string_view bytes) {
    switch (encoding_) {
        case TextEncoding::ascii:
            if (!isAscii(bytes)) return false;
            lastRecord_ = bytes;
            return true;
        case TextEncoding::utf8:
            if (!isValidUtf8(bytes)) return false;
            lastRecord_ = bytes;
            return true;
        case TextEncoding::isoLatin1:
            if (isAscii(bytes)) {
                lastRecord_ = bytes;
                return true;
            }
            decoded_.clear();
            for (char ch : bytes) {
                const auto c = static_cast<unsigned char>(ch);
                if (c < 0x80) {
                    decoded_ += ch;
                } else {
                    // Latin-1 0xE9 becomes 0xC0 | 3 = C3, then 0x80 | 0x29 = A9.
                    decoded_ += static_cast<char>(0xC0 | (c >> 6));
                    decoded_ += static_cast<char>(0x80 | (c & 0x3F));
                }
            }
            lastRecord_ = decoded_;
            return true;
    }
    return false;
}

std::optional<std::string_view> StreamReader::nextLineView() {
    // lastStop_ is kept here, so every further call gives nothing until rewind() clears it.
    if (lastStop_ == Stop::recordTooLong) return std::nullopt;
    lastStop_ = Stop::none;
    if (atEof_ || fd_ < 0) {
        lastStop_ = Stop::endOfFile;
        return std::nullopt;
    }
    // Drop what earlier calls handed out, so the buffer does not keep growing.
    if (bufferStart_ > 0 && bufferStart_ >= buffer_.size() / 2) {
        // Waiting until half of the buffer is used up keeps the bytes moved to about the number
        // dropped, instead of shifting the whole rest for each record.
        buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(bufferStart_));
        bufferStart_ = 0;
    }
    // The search resumes where the previous one left off, less the delimiter
    // length, so a delimiter split across two chunks is found.
    std::size_t searchFrom = bufferStart_;
    for (;;) {
        // Made anew in each round, because the resize below can move the buffer.
        const std::string_view pending(buffer_.data() + bufferStart_, buffer_.size() - bufferStart_);
        const std::size_t found = delimData_.size() == 1 ? pending.find(delimData_[0], searchFrom - bufferStart_)
                                                          : pending.find(delimData_, searchFrom - bufferStart_);
        if (found != std::string_view::npos) {
            if (tooLong(found)) return stopOnOverlongRecord();
            const std::string_view record = pending.substr(0, found);
            // Moves past the record before decoding it, so that one which fails to decode is not
            // met again.
            bufferStart_ += found + delimData_.size();
            if (!decode(record)) {
                lastStop_ = Stop::decodingError;
                return std::nullopt;
            }
            return lastRecord_;
        }
        // Up to the delimiter's length less one of the pending bytes may be the
        // start of a delimiter; all the others belong to the record.
        if (tooLong(pending.size() - std::min(pending.size(), delimData_.size() - 1))) return stopOnOverlongRecord();
        // With a two-byte delimiter and 100 pending bytes from index 0, the next search starts at
        // 99, as byte 99 may be the delimiter's first half. The min keeps the start from falling
        // before bufferStart_.
        searchFrom = buffer_.size() - std::min(buffer_.size() - bufferStart_, delimData_.size() - 1);

        const std::size_t oldSize = buffer_.size();
        buffer_.resize(oldSize + static_cast<std::size_t>(chunkSize_));
        // With 1000 bytes left and a chunk of 4096, asks for 1000. With none left the read is
        // skipped and n stays 0, which is handled below as the end of the file.
        const auto wanted =
            static_cast<std::size_t>(std::min<std::uint64_t>(static_cast<std::uint64_t>(chunkSize_), unread_));
        ssize_t n = 0;
        while (wanted > 0) {
            n = ::read(fd_, buffer_.data() + oldSize, wanted);
            // A read interrupted by a signal before delivering data is repeated, not reported as
            // an error.
            if (n >= 0 || errno != EINTR) break;
        }
        if (n > 0) unread_ -= static_cast<std::uint64_t>(n);
        // Cuts off the room the read did not fill, all of it when n is -1.
        buffer_.resize(oldSize + static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
        if (n <= 0) {
            // Bytes held back as a possible delimiter start now count as well: with a limit of 10
            // and a two-byte delimiter, 11 pending bytes pass the check above but are too long
            // here.
            if (n == 0 && tooLong(buffer_.size() - bufferStart_)) return stopOnOverlongRecord();
            atEof_ = true;
            const std::string_view rest(buffer_.data() + bufferStart_, buffer_.size() - bufferStart_);
            bufferStart_ = buffer_.size();
            // After a failed read the partial record in rest is dropped, not returned as if it
            // were complete.
            if (n < 0) {
                lastStop_ = Stop::readError;
                return std::nullopt;
            }
            // A file ending in its delimiter gives no extra empty record: "a\n" yields "a", then
            // the end.
            if (rest.empty()) {
                lastStop_ = Stop::endOfFile;
                return std::nullopt;
            }
            if (!decode(rest)) {
                lastStop_ = Stop::decodingError;
                return std::nullopt;
            }
            // The last record may lack a delimiter. It is returned with Stop::none although
            // atEof() is already true; the next call reports the end.
            return lastRecord_;
        }
    }
}

std::optional<std::string> StreamReader::nextLine() {
    auto view = nextLineView();
    if (!view) return std::nullopt;
    return std::string(*view);
}

}  // namespace tessel
