#include "app/analysis/Fly2Lines.h"

#include <cstring>

#include "Tessel/StreamReader.h"
#include "platform/RegularFile.h"

namespace corvelian {

namespace {
constexpr std::int64_t kChunkSize = 4096;
}

bool hasLoneCarriageReturn(std::string_view line) {
    std::size_t end = line.size();
    while (end > 0 && line[end - 1] == '\r')
        --end;
    return end > 0 && std::memchr(line.data(), '\r', end) != nullptr;
}

Fly2ImportError overlongLineError(std::string_view start, std::int64_t lineNumber) {
    if (hasLoneCarriageReturn(start)) return Fly2ImportError::carriageReturnLineEnds(lineNumber);
    return Fly2ImportError::lineTooLong(lineNumber, fly2MaximumLineLength);
}

Fly2Lines::Fly2Lines(const std::filesystem::path& path) {
    // A pipe or a device is refused before the reader would open it; one put in
    // the file's place after this look is refused by the reader's own.
    if (platform::fileKind(path) == platform::FileKind::other) throw Fly2ImportError::notRegularFile();
    reader_ = tessel::StreamReader::open(path, "\n", tessel::TextEncoding::ascii, kChunkSize, fly2MaximumLineLength);
    if (!reader_) throw Fly2ImportError::fileAccessError();
}

Fly2Lines::~Fly2Lines() = default;

std::optional<std::string_view> Fly2Lines::next() {
    auto line = reader_->nextLineView();
    if (!line) {
        switch (reader_->lastStop()) {
            case tessel::StreamReader::Stop::decodingError:
                throw Fly2ImportError::undecodableLine(number_ + 1);
            case tessel::StreamReader::Stop::readError:
                throw Fly2ImportError::readError(number_);
            case tessel::StreamReader::Stop::recordTooLong:
                throw overlongLineError(reader_->overlongRecordStart(), number_ + 1);
            default:
                return std::nullopt;
        }
    }
    ++number_;
    return line;
}

void Fly2Lines::requireLineFeedEnds(std::string_view line) const {
    if (hasLoneCarriageReturn(line)) throw Fly2ImportError::carriageReturnLineEnds(number_);
}

}  // namespace corvelian
