#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Tessel/Reader.h"
#include "app/analysis/QuorsetImport.h"

namespace corvelian::quorset {

// The reads of Quorset items over the binary reader. Every value must come
// whole: a value that the end of the data (or a failing read) cuts off throws
// QuorsetDataError for the item being read, instead of reading as 0.
//
// Only a tag may meet the end of the data cleanly: nextTag() gives nothing when
// not one byte of it came. A file reports bytes available until a read has met
// its end, so that is how a stream read to its last item finishes.
class ItemReader {
public:
    explicit ItemReader(tessel::Reader& reader) : reader_(reader) {}

    bool hasBytesAvailable() const { return reader_.hasBytesAvailable(); }

    // The next tag, or nothing when the data ended before it. The tag becomes
    // the item that later failures name.
    std::optional<std::uint16_t> nextTag() {
        reader_.clearShortRead();
        std::uint16_t tag = 0;
        const std::int64_t count = reader_.read(tag);
        if (count == 0) {
            reader_.clearShortRead();
            return std::nullopt;
        }
        if (count != 2) throw QuorsetDataError(QuorsetDataError::Kind::incompleteTag, item_);
        item_ = tag;
        return tag;
    }

    // The item that failures name (set by nextTag, or by the caller).
    void setItem(std::uint16_t tag) { item_ = tag; }
    std::uint16_t item() const { return item_; }

    template <typename T>
    T value() {
        T result{};
        if (reader_.read(result) != static_cast<std::int64_t>(sizeof(T))) incomplete();
        return result;
    }

    // A text behind its 16-bit length; an overlong text reads as empty and is
    // passed over whole, so the next item is read in step.
    std::string text() {
        if (!reader_.hasBytesAvailable()) incomplete();
        reader_.clearShortRead();
        std::string result;
        reader_.read(result);
        if (reader_.shortRead()) incomplete();
        return result;
    }

    // count values (none for a count of 0 or less); the reader never holds more
    // than the data can deliver.
    template <typename T>
    std::vector<T> array(std::int64_t count) {
        reader_.clearShortRead();
        auto values = reader_.readArray<T>(count);
        if (reader_.shortRead()) incomplete();
        return values;
    }

    // rows rows of rowLength values, row after row (empty rows for a row length
    // of 0 or less). A negative row count is refused.
    template <typename T = float>
    std::vector<std::vector<T>> matrix(std::int64_t rowLength, std::int64_t rows) {
        if (rows < 0) throw QuorsetDataError(QuorsetDataError::Kind::invalidCount, item_, QString::number(rows));
        reader_.clearShortRead();
        auto values = reader_.readMatrix<T>(rowLength, rows);
        if (reader_.shortRead()) incomplete();
        return values;
    }

    [[noreturn]] void incomplete() const { throw QuorsetDataError(QuorsetDataError::Kind::incompleteItem, item_); }

private:
    tessel::Reader& reader_;
    std::uint16_t item_ = 0;
};

}  // namespace corvelian::quorset
