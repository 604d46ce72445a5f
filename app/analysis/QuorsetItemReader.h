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
// Rows without values cost the data no bytes, so a count alone makes them: the
// rows that matrices of empty rows make in one import are bounded, or a small
// file of many such items would keep the import busy for minutes. No project
// comes near the bound (64 matrices of 65,536 empty rows).
struct EmptyRowAllowance {
    static constexpr std::int64_t kRows = std::int64_t{1} << 22;
    std::int64_t remaining = kRows;
};

class ItemReader {
public:
    // The readers of one import share its allowance; without one a reader has its own.
    explicit ItemReader(tessel::Reader& reader, EmptyRowAllowance* allowance = nullptr)
        : reader_(reader), allowance_(allowance ? allowance : &ownAllowance_) {}
    ItemReader(const ItemReader&) = delete;
    ItemReader& operator=(const ItemReader&) = delete;

    EmptyRowAllowance& emptyRowAllowance() { return *allowance_; }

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
    // of 0 or less). A negative row count is refused, and so are empty rows
    // beyond what is left of the import's allowance.
    template <typename T = float>
    std::vector<std::vector<T>> matrix(std::int64_t rowLength, std::int64_t rows) {
        if (rows < 0) throw QuorsetDataError(QuorsetDataError::Kind::invalidCount, item_, QString::number(rows));
        if (rowLength <= 0) {
            if (rows > allowance_->remaining) {
                throw QuorsetDataError(QuorsetDataError::Kind::invalidCount, item_, QString::number(rows));
            }
            allowance_->remaining -= rows;
        }
        reader_.clearShortRead();
        auto values = reader_.readMatrix<T>(rowLength, rows);
        if (reader_.shortRead()) incomplete();
        return values;
    }

    [[noreturn]] void incomplete() const { throw QuorsetDataError(QuorsetDataError::Kind::incompleteItem, item_); }

private:
    tessel::Reader& reader_;
    EmptyRowAllowance ownAllowance_;
    EmptyRowAllowance* allowance_;
    std::uint16_t item_ = 0;
};

}  // namespace corvelian::quorset
