/*
 * Builds a binary property list (the bplist00 format) in a byte buffer: values become numbered
 * objects, many kinds of equal value share one object, and containers refer to members by number.
 * Worst-case bounds fix the buffer's size and a first reference width. Offsets are summed from one
 * length byte per object plus sparse marks. finish() then narrows the references in place and
 * appends the offset table and trailer. stream() instead leaves the objects where they are and
 * sends the final bytes on in number order, making on the way the runs, reference columns and
 * large data that the buffer leaves out.
 */
#include "platform/detail/PlistBuilder.h"

#include "platform/CocoaError.h"
#include "platform/PropertyListCoder.h"
#include "platform/Utf8.h"
#include "platform/detail/HugePages.h"
#include "platform/detail/Utf.h"

#include "platform/detail/ParallelPieces.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string_view>

namespace platform::detail {

namespace {

// Stands for a bound too large to count. Sums and products stick at it instead of wrapping, so an
// overflowing bound fails the constructor's checks rather than passing as a small number.
constexpr std::uint64_t saturated = std::numeric_limits<std::uint64_t>::max();

std::uint64_t addSat(std::uint64_t a, std::uint64_t b) {
    std::uint64_t r;
    return __builtin_add_overflow(a, b, &r) ? saturated : r;
}

std::uint64_t mulSat(std::uint64_t a, std::uint64_t b) {
    std::uint64_t r;
    return __builtin_mul_overflow(a, b, &r) ? saturated : r;
}

// "$null" as an ASCII string object.
constexpr std::string_view nullMarkerForm("\x55$null", 6);

// The format keeps this exponent in the low four bits of an integer's marker: widths 1, 2, 4 and 8
// give 0, 1, 2 and 3, so a 4-byte integer starts with 0x12.
unsigned log2Width(unsigned width) {
    return width == 1 ? 0 : width == 2 ? 1 : width == 4 ? 2 : 3;
}

// Faults in the pages of a large stretch of memory not yet touched on up to
// `threads` threads, so the kernel clears them side by side rather than on the
// writing thread; what the memory holds does not change.
void faultInPieces(std::uint8_t* data, std::size_t bytes, unsigned threads) {
    constexpr std::uintptr_t page = 4096, piece = std::uintptr_t{2} << 20;
    // madvise wants a start on a page boundary, so the first page is taken whole even if other
    // bytes share it. The end needs no rounding, as the kernel rounds the length up. From an
    // aligned start, 5 MiB make three pieces of 2, 2 and 1 MiB.
    const auto first = reinterpret_cast<std::uintptr_t>(data) & ~(page - 1);
    const auto last = reinterpret_cast<std::uintptr_t>(data) + bytes;
    forEachPiece((last - first + piece - 1) / piece, threads, [&](std::size_t k) {
        // The call's result is not looked at: a page it leaves alone is faulted in by the first
        // write to it.
        const std::uintptr_t from = first + k * piece, to = std::min(last, from + piece);
        // The pages lie inside the list's own buffer.
        // NOLINTNEXTLINE(performance-no-int-to-ptr)
        ::madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
    });
}

}  // namespace

// Adds the bounds of `times` copies of `other`: 3 objects and 2 references taken 1000 times add
// 3000 and 2000.
void PlistBounds::add(const PlistBounds& other, std::uint64_t times) {
    objects = addSat(objects, mulSat(other.objects, times));
    references = addSat(references, mulSat(other.references, times));
    bytes = addSat(bytes, mulSat(other.bytes, times));
}

// Sums the 8 header bytes, the objects' bytes, the references, one offset per object and the
// 32-byte trailer. The reference width follows from the object count, the offset width from the
// bytes before the table. For 1000 objects, 2000 references and 50,000 bytes: 8 + 50,000 + 2000 *
// 2 = 54,008, and 1000 * 2 + 32 more make 56,040.
std::uint64_t PlistBuilder::totalBytesBound(const PlistBounds& bounds) {
    const std::uint64_t objectBytes =
        addSat(addSat(8, bounds.bytes), mulSat(bounds.references, byteWidthFor(bounds.objects)));
    return addSat(addSat(objectBytes, mulSat(bounds.objects, byteWidthFor(objectBytes))), 32);
}

// The list is appended to whatever `out` already holds. `start_` is the index of its first byte,
// and the offsets written into the list count from there. The bounds must not be too low, because
// the reference width is fixed from them before any object exists.
PlistBuilder::PlistBuilder(std::vector<std::uint8_t>& out, const PlistBounds& bounds) : out_(out), start_(out.size()) {
    // Object numbers are 32-bit and noObject is the value that means none, so no real object may
    // reach it.
    if (bounds.objects >= noObject) {
        throw EncodingError({}, "The property list would hold more than " + std::to_string(noObject - 1) + " objects.");
    }
    objectBound_ = bounds.objects;
    refSize_ = byteWidthFor(bounds.objects);
    const std::uint64_t total = totalBytesBound(bounds);
    if (total > maximumBytes) {
        throw EncodingError({}, "The property list would exceed " + std::to_string(maximumBytes >> 30) + " GiB.");
    }
    // The most objects the width can number: 65,535 for two bytes, so that 65,534 is the highest
    // number given out. Width 8 is handled apart because shifting a 64-bit value by 64 places is
    // undefined.
    referenceLimit_ = refSize_ >= 8 ? std::numeric_limits<std::uint64_t>::max() : (1ull << (8 * refSize_)) - 1;
    // Reserving the whole bound at once keeps the buffer in one place while the list grows within
    // its bounds, so its pages need advice just once.
    if (out_.capacity() < start_ + total) {
        out_.reserve(start_ + total);
        adviseHugePages(out_.data() + start_, out_.capacity() - start_);
    }
    lengths_.reserve(bounds.objects);
    adviseHugePages(lengths_.data(), lengths_.capacity());
    // One mark per group of 2^offsetMarkShift objects, and one more for a group begun but not
    // full.
    offsetMarks_.reserve((bounds.objects >> offsetMarkShift) + 1);
    static const char header[] = "bplist00";
    out_.insert(out_.end(), header, header + 8);
}

std::uint64_t PlistBuilder::directIntegerLimit() const {
    // A list holds no more distinct integers than objects, so a table of that
    // many keys serves the common ones; the cap keeps its address range modest.
    constexpr std::uint64_t mostKeys = std::uint64_t{1} << 26;
    // A bound of 1000 objects gives 1000 keys; a bound of 200 million is cut to 67,108,864.
    return std::min(objectBound_, mostKeys);
}

void PlistBuilder::makeDirectIntegers() {
    directIntegers_ = DirectMap(directIntegerLimit());
    directIntegersMade_ = true;
}

// Numbers an object that starts at the present end of the list, so a caller takes the number first
// and appends the bytes after. uniqueBytes works the other way round and therefore passes the
// start to addObjectAt itself.
std::uint32_t PlistBuilder::newObject() {
    if (count_ >= referenceLimit_) throw std::logic_error("property list object bound too small");
    return addObjectAt(listEnd());
}

// Closes the newest object. Its length is not known when it is numbered, so it stays open until
// the start of the next object, or a bulk append, tells where it ends.
void PlistBuilder::endLastObjectAt(std::uint64_t offset) {
    if (count_ == 0) return;
    const std::uint32_t last = count_ - 1;
    // After a bulk append the newest object's start is not remembered. It is then summed from the
    // marks and lengths, which must have been filled in by that time.
    const std::uint64_t from = lastFrom_ != noOffset ? lastFrom_ : offsetOf(last);
    if (offset < from) throw std::logic_error("property list objects out of number order");
    const std::uint64_t length = offset - from;
    if (length >= longLength) {
        // A length too large for the byte is stored as longLength, with the true value in a side
        // list. Closing the same object again replaces its entry, and a shorter result takes the
        // entry away, so the object is not listed twice.
        if (lengths_[last] == longLength) {
            longLengths_.back().second = length;
        } else {
            lengths_[last] = longLength;
            longLengths_.emplace_back(last, length);
        }
    } else {
        if (lengths_[last] == longLength) longLengths_.pop_back();
        lengths_[last] = static_cast<std::uint8_t>(length);
    }
}

// Objects have to arrive in order of both number and offset. The previous object is closed first,
// while count_ still stands just past it; the new one gets a mark if it begins a group.
std::uint32_t PlistBuilder::addObjectAt(std::uint64_t offset) {
    endLastObjectAt(offset);
    if ((count_ & offsetMarkMask) == 0) offsetMarks_.push_back(offset);
    lengths_.push_back(0);
    lastFrom_ = offset;
    return count_++;
}

std::uint64_t PlistBuilder::lengthOf(std::uint32_t object) const {
    const std::uint8_t length = lengths_[object];
    if (length != longLength) return length;
    // A longLength byte must have its entry here, and the entries must be sorted by object number:
    // the search result is used as it is.
    const auto found = std::lower_bound(longLengths_.begin(), longLengths_.end(), object,
                                        [](const auto& entry, std::uint32_t o) { return entry.first < o; });
    return found->second;
}

// The search finds the first run that begins after the object, so the run before it is the one
// that could hold it. With runs of 5 objects from 10 and 2 from 40, object 12 gives 2 < 5 and is
// inside, while object 20 gives 10 and is not.
bool PlistBuilder::inRun(std::uint32_t object) const {
    const auto after = std::upper_bound(runs_.begin(), runs_.end(), object,
                                        [](std::uint32_t o, const ObjectRun& run) { return o < run.first; });
    return after != runs_.begin() && object - std::prev(after)->first < std::prev(after)->count;
}

// Turns an offset in the full list into one in the buffer, which leaves out the bytes of runs. If
// a 100-byte run starts at offset 50 with no run before it, the object at 150 in the list is held
// at 50. An object inside a run has no bytes here, hence the throw.
std::uint64_t PlistBuilder::heldOffsetOf(std::uint32_t object) const {
    const std::uint64_t offset = offsetOf(object);
    const auto after = std::upper_bound(runs_.begin(), runs_.end(), object,
                                        [](std::uint32_t o, const ObjectRun& run) { return o < run.first; });
    if (after == runs_.begin()) return offset;
    const ObjectRun& run = *std::prev(after);
    if (object - run.first < run.count) throw std::logic_error("an object of a run is not held");
    return offset - run.runsBefore - run.bytes;
}

// Starts at the mark of the object's group and adds the lengths up to the object, so the cost is
// limited by the spacing of the marks. If they were 16 apart, object 35 would take mark 2 and add
// the lengths of 32, 33 and 34. The object's own length is not read, so the newest object can be
// asked for while it is open.
std::uint64_t PlistBuilder::offsetOf(std::uint32_t object) const {
    std::uint64_t at = offsetMarks_[object >> offsetMarkShift];
    for (std::uint32_t i = object & ~offsetMarkMask; i < object; ++i)
        at += lengthOf(i);
    return at;
}

void PlistBuilder::appendUnsigned(std::uint8_t marker, std::uint64_t value, unsigned width) {
    const std::size_t at = out_.size();
    out_.resize(at + 1 + width);
    out_[at] = marker;
    writeBigEndian(out_.data() + at + 1, value, width);
}

// Counts below 15 share the marker byte with the type. A low half of 15 says that an integer
// object with the count follows: an array of 3 starts with A3, one of 300 with AF 11 01 2C.
void PlistBuilder::appendCount(std::uint8_t marker, std::uint64_t count) {
    if (count < 15) {
        out_.push_back(static_cast<std::uint8_t>(marker | count));
        return;
    }
    out_.push_back(static_cast<std::uint8_t>(marker | 0x0F));
    const unsigned width = byteWidthFor(count);
    appendUnsigned(static_cast<std::uint8_t>(0x10 | log2Width(width)), count, width);
}

// Writes the header and leaves room for the references, refSize_ bytes each. `slots` is an index
// into out_, so it stays good if the buffer moves. The room is zeroed, and a slot left unfilled
// would refer to object 0.
std::uint32_t PlistBuilder::beginContainer(std::uint8_t marker, std::uint64_t count, std::size_t& slots) {
    const std::uint32_t number = newObject();
    containers_.push_back(number);
    appendCount(marker, count);
    slots = out_.size();
    // A dictionary holds a key reference and a value reference for each entry.
    const std::uint64_t refs = marker == 0xD0 ? 2 * count : count;
    const auto bytes = static_cast<std::size_t>(refs * refSize_);
    // The reserved room past the end is the buffer's own, not yet touched.
    if (bytes >= (std::size_t{8} << 20) && columnThreads_ != 1 && out_.capacity() - out_.size() >= bytes)
        faultInPieces(out_.data() + out_.size(), bytes, columnThreads_);
    // Within the reserved capacity this writes zeros into the very pages faulted in above. If the
    // buffer had to move, those pages would be the wrong ones, which is why the capacity is
    // checked first.
    out_.resize(out_.size() + bytes);
    return number;
}

std::uint32_t PlistBuilder::null() {
    const std::uint32_t number = newObject();
    out_.push_back(0x00);
    return number;
}

std::uint32_t PlistBuilder::boolean(bool flag) {
    // The first call for each value creates its object and stores the number through this
    // reference; later calls return that number.
    std::uint32_t& shared = flag ? true_ : false_;
    if (shared == noObject) {
        shared = newObject();
        out_.push_back(flag ? 0x09 : 0x08);
    }
    return shared;
}

void PlistBuilder::writeFloat32(std::uint8_t* at, std::uint32_t bits) {
    at[0] = 0x22;
    writeBigEndian(at + 1, bits, 4);
}

void PlistBuilder::writeFloat64(std::uint8_t* at, std::uint64_t bits) {
    at[0] = 0x23;
    writeBigEndian(at + 1, bits, 8);
}

// A negative value has its top bit set when taken as unsigned and so needs all 8 bytes, the width
// the format reads as signed. Shorter integers are read as unsigned: 200 is written 10 C8. The
// caller provides integerBytes(value) bytes at `at`.
void PlistBuilder::writeInteger(std::uint8_t* at, std::int64_t value) {
    const auto pattern = static_cast<std::uint64_t>(value);
    const unsigned width = byteWidthFor(pattern);
    at[0] = static_cast<std::uint8_t>(0x10 | log2Width(width));
    writeBigEndian(at + 1, pattern, width);
}

// The format reads 8-byte integers as signed, so a value above the signed range takes the 16-byte
// form: the marker, eight zero bytes, then the value.
void PlistBuilder::writeSixteenByteInteger(std::uint8_t* at, std::uint64_t value) {
    at[0] = 0x14;
    std::memset(at + 1, 0, 8);
    writeBigEndian(at + 9, value, 8);
}

void PlistBuilder::writeNullMarker(std::uint8_t* at) {
    std::memcpy(at, nullMarkerForm.data(), nullMarkerForm.size());
}

std::uint32_t PlistBuilder::integer(std::int64_t value) {
    // The claim is made with count_, the number the next object will get. When no object holds the
    // value yet, newObject must follow before anything else is numbered, or the claimed number
    // would belong to another object. The unsigned and floating-point methods below keep the same
    // order.
    const std::uint32_t found = claimInteger(value, count_);
    if (found != noObject) return found;
    const std::uint32_t number = newObject();
    const std::size_t at = out_.size();
    out_.resize(at + integerBytes(value));
    writeInteger(out_.data() + at, value);
    return number;
}

std::uint32_t PlistBuilder::unsignedInteger(std::uint64_t value) {
    const std::uint32_t found = claimUnsignedInteger(value, count_);
    if (found != noObject) return found;
    const std::uint32_t number = newObject();
    const std::size_t at = out_.size();
    out_.resize(at + sixteenByteIntegerBytes);
    writeSixteenByteInteger(out_.data() + at, value);
    return number;
}

std::uint32_t PlistBuilder::float32Bits(std::uint32_t bits) {
    const std::uint32_t found = claimFloat32(bits, count_);
    if (found != noObject) return found;
    const std::uint32_t number = newObject();
    const std::size_t at = out_.size();
    out_.resize(at + float32Bytes);
    writeFloat32(out_.data() + at, bits);
    return number;
}

std::uint32_t PlistBuilder::float64Bits(std::uint64_t bits) {
    const std::uint32_t found = claimFloat64(bits, count_);
    if (found != noObject) return found;
    const std::uint32_t number = newObject();
    const std::size_t at = out_.size();
    out_.resize(at + float64Bytes);
    writeFloat64(out_.data() + at, bits);
    return number;
}

// Returns the marker's number if the list has one. Otherwise it records `number` as the marker and
// returns noObject, and the caller must then write the object under that number. The entry in
// strings_ lets a later ordinary string of the same text find it.
std::uint32_t PlistBuilder::claimNullMarker(std::uint32_t number) {
    if (nullMarker_ != noObject) return nullMarker_;
    // The text may be in the list already as an ordinary string.
    const std::size_t hash = std::hash<std::string_view>{}(nullMarkerForm);
    auto [first, last] = strings_.equal_range(hash);
    for (auto it = first; it != last; ++it) {
        // The only strings of runs are null markers.
        if (inRun(it->second)) {
            nullMarker_ = it->second;
            return nullMarker_;
        }
        // Different strings can share a hash, so the bytes decide. The length check keeps the
        // comparison inside the buffer.
        const std::uint64_t other = start_ + heldOffsetOf(it->second);
        if (other + nullMarkerForm.size() <= out_.size() &&
            std::memcmp(out_.data() + other, nullMarkerForm.data(), nullMarkerForm.size()) == 0) {
            nullMarker_ = it->second;
            return nullMarker_;
        }
    }
    strings_.emplace(hash, number);
    nullMarker_ = number;
    return noObject;
}

// Moves the marker to another number in the string table as well as in nullMarker_; with the table
// left alone, a later string of the same text would be given the old number.
void PlistBuilder::renumberNullMarker(std::uint32_t number) {
    const std::size_t hash = std::hash<std::string_view>{}(nullMarkerForm);
    auto [first, last] = strings_.equal_range(hash);
    for (auto it = first; it != last; ++it) {
        if (it->second == nullMarker_) it->second = number;
    }
    nullMarker_ = number;
}

// Makes room for many objects at once and leaves their bytes to the caller. The result is an index
// into out_, which counts what stood before the list; appendRun returns an offset within the list
// instead.
std::size_t PlistBuilder::appendObjects(std::uint32_t objects, std::uint64_t bytes) {
    // Added in 64 bits, so that a large `objects` cannot wrap around and slip under the limit.
    if (count_ + std::uint64_t{objects} > referenceLimit_) throw std::logic_error("property list object bound too small");
    const std::size_t at = out_.size();
    out_.resize(at + static_cast<std::size_t>(bytes));
    if (objects != 0) {
        // The objects' lengths and marks are filled in as they are placed.
        endLastObjectAt(at - start_ + runBytes_);
        count_ += objects;
        lengths_.resize(count_);
        offsetMarks_.resize(((count_ - 1) >> offsetMarkShift) + 1);
        lastFrom_ = noOffset;
    }
    return at;
}

// Numbers a run of objects without holding their bytes; stream() has `write` make them. Each piece
// gives its first object number, counted in the whole list, and its first byte, counted from the
// run's start. The pieces must be in order, because each one ends where the next begins.
std::uint64_t PlistBuilder::appendRun(std::uint32_t objects, std::uint64_t bytes, std::vector<RunPiece> pieces,
                                      RunWriter write) {
    if (!deferColumns_) throw std::logic_error("runs of objects belong to a streamed list");
    if (count_ + std::uint64_t{objects} > referenceLimit_)
        throw std::logic_error("property list object bound too small");
    const std::uint64_t at = listEnd();
    if (objects == 0) return at;
    endLastObjectAt(at);
    runs_.push_back({count_, objects, bytes, out_.size() - start_, runBytes_, std::move(pieces), std::move(write)});
    count_ += objects;
    lengths_.resize(count_);
    offsetMarks_.resize(((count_ - 1) >> offsetMarkShift) + 1);
    lastFrom_ = noOffset;
    // Later objects get offsets as if the run's bytes were in the buffer; heldOffsetOf takes them
    // off again.
    runBytes_ += bytes;
    return at;
}

std::uint32_t PlistBuilder::date(double secondsSinceReferenceDate) {
    // Dates are compared by bit pattern, so 0.0 and -0.0 stay two objects.
    const auto bits = std::bit_cast<std::uint64_t>(secondsSinceReferenceDate);
    const std::uint32_t found = dates_.findOrInsert(bits, count_);
    if (found != noObject) return found;
    const std::uint32_t number = newObject();
    appendUnsigned(0x33, bits, 8);
    return number;
}

// Expects one complete encoded object at the end of out_ that has no number yet. If an equal
// object exists, the new bytes are cut off again and the old number is returned; if not, they get
// the next number.
std::uint32_t PlistBuilder::uniqueBytes(std::size_t at, std::unordered_multimap<std::size_t, std::uint32_t>& table) {
    if (count_ >= referenceLimit_) throw std::logic_error("property list object bound too small");
    const std::size_t length = out_.size() - at;
    const std::size_t hash =
        std::hash<std::string_view>{}(std::string_view(reinterpret_cast<const char*>(out_.data() + at), length));
    auto [first, last] = table.equal_range(hash);
    for (auto it = first; it != last; ++it) {
        // The only strings of runs are null markers, whose bytes are not held.
        const bool equal =
            inRun(it->second)
                ? std::string_view(reinterpret_cast<const char*>(out_.data() + at), length) == nullMarkerForm
                : [&] {
                      const std::uint64_t other = start_ + heldOffsetOf(it->second);
                      // Marker and count lead the encoding, so `length` equal bytes mean an equal
                      // object without looking up the other one's length. The bound keeps the
                      // comparison to bytes before the new ones.
                      return other + length <= at && std::memcmp(out_.data() + other, out_.data() + at, length) == 0;
                  }();
        if (equal) {
            out_.resize(at);
            return it->second;
        }
    }
    const std::uint32_t number = addObjectAt(at - start_ + runBytes_);
    table.emplace(hash, number);
    return number;
}

std::uint32_t PlistBuilder::string(std::string_view utf8) {
    const std::size_t at = out_.size();
    if (isAscii(utf8)) {
        appendCount(0x50, utf8.size());
        out_.insert(out_.end(), utf8.begin(), utf8.end());
    } else {
        auto utf16 = utf8ToUtf16BigEndian(utf8);
        // Thrown before anything is appended, so the buffer is as it was before the call.
        if (!utf16) throw EncodingError({}, "A string is not valid UTF-8 text.");
        // The count is in 16-bit units, not bytes: "é" is two bytes in UTF-8 but one unit, written
        // 61 00 E9.
        appendCount(0x60, utf16->size() / 2);
        out_.insert(out_.end(), utf16->begin(), utf16->end());
    }
    return uniqueBytes(at, strings_);
}

std::uint32_t PlistBuilder::data(std::span<const std::uint8_t> bytes) {
    if (deferColumns_ && bytes.size() >= referencedDataBytes) return referencedData(bytes);
    const std::size_t at = out_.size();
    appendCount(0x40, bytes.size());
    out_.insert(out_.end(), bytes.begin(), bytes.end());
    return uniqueBytes(at, datas_);
}

// Keeps the span and not its bytes, so the caller's memory must stay in place and unchanged until
// the list has been streamed.
std::uint32_t PlistBuilder::referencedData(std::span<const std::uint8_t> bytes) {
    // Equal bytes are one object, as the copied data are; there are few data this large.
    const std::size_t hash =
        std::hash<std::string_view>{}(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    // Entries with a producer are passed over, as their bytes do not exist yet. Hash and size are
    // compared first, and a shared address settles the match without reading the bytes.
    for (const ReferencedData& other : referencedData_) {
        if (!other.produce && other.hash == hash && other.bytes.size() == bytes.size() &&
            (other.bytes.data() == bytes.data() || std::memcmp(other.bytes.data(), bytes.data(), bytes.size()) == 0))
            return other.object;
    }
    // Only the marker and the count are kept; the bytes follow them as the list streams.
    const std::uint32_t number = newObject();
    appendCount(0x40, bytes.size());
    referencedData_.push_back({number, bytes, hash, bytes.size(), {}});
    return number;
}

// Adds a data object whose bytes `produce` makes while the list streams. The header is written
// with the bound, and stream() patches the true length over it, so both must need the same width.
// A bound of 70,000 takes four bytes; a result of 60,000 needs two and would be refused.
std::uint32_t PlistBuilder::producedData(std::uint64_t bound, Producer produce) {
    if (!deferColumns_ || bound < referencedDataBytes)
        throw std::logic_error("produced data belong to a streamed list and are at least referencedDataBytes long");
    const std::uint32_t number = newObject();
    // The length is always written as an integer after the marker; its width is the bound's.
    appendCount(0x40, bound);
    referencedData_.push_back({number, {}, 0, bound, std::move(produce)});
    ++produced_;
    return number;
}

std::uint32_t PlistBuilder::uid(std::uint32_t value) {
    // The marker's low bits hold the width less one, so 0x1234 is written 81 12 34. Equal values
    // are not shared here: each call adds an object.
    const unsigned width = value < 0x100 ? 1 : value < 0x10000 ? 2 : 4;
    const std::uint32_t number = newObject();
    appendUnsigned(static_cast<std::uint8_t>(0x80 | (width - 1)), value, width);
    return number;
}

std::uint32_t PlistBuilder::nullMarker() {
    if (nullMarker_ == noObject) nullMarker_ = string("$null");
    return nullMarker_;
}

// Rewrites the list in place with `width` bytes per reference and closes the gaps. Going from 4
// bytes to 2, an array of three shrinks from 13 bytes to 7, and what follows moves down by 6. It
// has to run before the offset table is appended, because the last object is taken to end where
// the buffer ends.
void PlistBuilder::narrowReferences(unsigned width) {
    // Objects lie one after the other in number order, so the narrowed list
    // never overtakes the old one; the lengths and marks are rewritten as it goes.
    std::uint8_t* base = out_.data() + start_;
    const std::uint64_t end = out_.size() - start_;
    std::vector<std::pair<std::uint32_t, std::uint64_t>> longLengths;
    std::uint64_t from = offsetMarks_.empty() ? 8 : offsetMarks_[0];
    std::uint64_t to = 8;
    for (std::uint32_t i = 0; i < count_; ++i) {
        const bool last = i + 1 == count_;
        // The last object is still open, so it reaches to the end. For the others the old length
        // is read before this round overwrites it, and new long lengths are gathered apart because
        // lengthOf still searches the old ones.
        const std::uint64_t length = last ? end - from : lengthOf(i);
        const std::uint8_t marker = base[from];
        const std::uint8_t type = marker >> 4;
        std::uint64_t narrowed = length;
        // Arrays, sets and dictionaries are the types that hold references; other objects move
        // unchanged.
        if (type == 0xA || type == 0xC || type == 0xD) {
            std::uint64_t count = marker & 0x0F;
            std::uint64_t header = 1;
            if (count == 0x0F) {
                const unsigned intWidth = 1u << (base[from + 1] & 0x0F);
                count = readBigEndian(base + from + 2, intWidth);
                header = 2 + intWidth;
            }
            // The count has been read by now, since this move may write over the old header. The
            // references go from front to back, so each one is read before a write can reach it.
            std::memmove(base + to, base + from, header);
            const std::uint64_t refs = type == 0xD ? 2 * count : count;
            for (std::uint64_t r = 0; r < refs; ++r) {
                const std::uint64_t ref = readBigEndian(base + from + header + r * refSize_, refSize_);
                writeBigEndian(base + to + header + r * width, ref, width);
            }
            narrowed = header + refs * width;
        } else {
            std::memmove(base + to, base + from, length);
        }
        if ((i & offsetMarkMask) == 0) offsetMarks_[i >> offsetMarkShift] = to;
        if (last) {
            // The last object stays open, as the rest of the class expects: its start goes into
            // lastFrom_ and its length is not recorded.
            lengths_[i] = 0;
            lastFrom_ = to;
        } else if (narrowed >= longLength) {
            lengths_[i] = longLength;
            longLengths.emplace_back(i, narrowed);
        } else {
            lengths_[i] = static_cast<std::uint8_t>(narrowed);
        }
        from += length;
        to += narrowed;
    }
    longLengths_ = std::move(longLengths);
    out_.resize(start_ + to);
    // Changed last, because the loop reads the old references with the old width.
    refSize_ = width;
}

void PlistBuilder::finish() {
    if (!deferred_.empty() || !referencedData_.empty() || !runs_.empty())
        throw std::logic_error("a list with deferred columns or referenced data is streamed, not finished");
    // The uniquing tables are done with; their memory goes before the offset table grows the list.
    float32s_ = {};
    float64s_ = {};
    directIntegers_ = {};
    smallIntegers_ = {};
    largeIntegers_ = {};
    sixteenByteIntegers_ = {};
    dates_ = {};
    strings_ = {};
    datas_ = {};
    // The bound may have asked for wider references than the final count needs. Narrowing comes
    // before the table's offset is taken, as it shortens the objects in front of the table.
    const unsigned needed = byteWidthFor(count_);
    if (needed < refSize_) narrowReferences(needed);
    const std::uint64_t tableOffset = out_.size() - start_;
    const unsigned offsetWidth = byteWidthFor(tableOffset);
    std::size_t at = out_.size();
    out_.resize(at + static_cast<std::size_t>(count_) * offsetWidth + 32, 0);
    std::uint8_t* const table = out_.data() + at;
    constexpr std::uint32_t piece = 1u << 18;
    // Each piece finds its first offset from the marks, so no piece needs the result of another
    // and they can be written side by side.
    forEachPiece((count_ + std::size_t{piece} - 1) / piece, columnThreads_, [&](std::size_t k) {
        const auto first = static_cast<std::uint32_t>(k * piece);
        const std::uint32_t last = std::min(count_, first + piece);
        std::uint8_t* p = table + std::size_t{first} * offsetWidth;
        std::uint64_t offset = offsetOf(first);
        for (std::uint32_t i = first; i < last; ++i, p += offsetWidth) {
            writeBigEndian(p, offset, offsetWidth);
            // The step after a piece's last object is skipped, so the open length of the list's
            // newest object is not used.
            if (i + 1 < last) offset += lengthOf(i);
        }
    });
    // In the 32-byte trailer, bytes 6 and 7 hold the two widths, followed by the object count, the
    // root's number and the table's offset in 8 bytes each. The root is number 0, so the outermost
    // object must be the first one added.
    std::uint8_t* p = table + static_cast<std::size_t>(count_) * offsetWidth;
    p[6] = static_cast<std::uint8_t>(offsetWidth);
    p[7] = static_cast<std::uint8_t>(refSize_);
    writeBigEndian(p + 8, count_, 8);
    writeBigEndian(p + 16, 0, 8);
    writeBigEndian(p + 24, tableOffset, 8);
}

bool PlistBuilder::compactTables() {
    // A small table is left as it is: it costs little memory either way.
    constexpr std::size_t fewestKeys = std::size_t{1} << 16;
    // Returns false when there is nothing to do: the dense table exists already, or there are
    // fewer than 65,536 keys. The new table is put in place after every shard is filled, so a
    // failure on the way leaves denseFloat32s_ unset.
    if (denseFloat32s_ || float32s_.size() < fewestKeys) return false;
    auto dense = std::make_unique<DenseShardedMap<std::uint32_t>>(float32s_);
    forEachPiece(float32Shards, columnThreads_,
                 [&](std::size_t shard) { dense->fillShard(float32s_, static_cast<unsigned>(shard)); });
    denseFloat32s_ = std::move(dense);
    return true;
}

// Puts just the header into the buffer; stream() calls `references` to write the rest. Those calls
// cover separate ranges and may run on several threads at once, so the writer must not count on
// their order.
std::uint32_t PlistBuilder::beginDeferredArray(std::uint64_t count, ReferenceWriter references,
                                               std::uint64_t directKeys) {
    const std::uint32_t number = newObject();
    containers_.push_back(number);
    appendCount(0xA0, count);
    deferred_.push_back({number, count, std::move(references), directKeys});
    return number;
}

// Reads a container's header back from the buffer. `nextDeferred` is a cursor into deferred_,
// which lists its arrays in the same order as containers_, so callers start it at 0 and visit the
// containers in order. A `deferred` of SIZE_MAX means the references are held in the buffer.
PlistBuilder::ContainerBytes PlistBuilder::containerBytes(std::uint32_t object, std::size_t& nextDeferred) const {
    const std::uint8_t* p = out_.data() + start_ + heldOffsetOf(object);
    std::uint64_t count = p[0] & 0x0F;
    ContainerBytes bytes{1, 0, SIZE_MAX};
    if (count == 0x0F) {
        const unsigned intWidth = 1u << (p[1] & 0x0F);
        count = readBigEndian(p + 2, intWidth);
        bytes.header = 2 + intWidth;
    }
    bytes.references = (p[0] >> 4) == 0xD ? 2 * count : count;
    if (nextDeferred < deferred_.size() && deferred_[nextDeferred].object == object) bytes.deferred = nextDeferred++;
    return bytes;
}

PlistBuilder::StreamLayout PlistBuilder::streamLayout() const {
    std::vector<std::uint64_t> sizes;
    sizes.reserve(referencedData_.size());
    for (const ReferencedData& data : referencedData_)
        sizes.push_back(data.size);
    return streamLayout(sizes);
}

PlistBuilder::StreamLayout PlistBuilder::streamLayout(const std::vector<std::uint64_t>& dataSizes) const {
    StreamLayout layout{};
    layout.referenceWidth = std::min(refSize_, byteWidthFor(count_));
    // Kept containers shrink to the final width; deferred ones gain their references.
    std::uint64_t end = listEnd();
    std::size_t nextDeferred = 0;
    for (const std::uint32_t container : containers_) {
        const ContainerBytes bytes = containerBytes(container, nextDeferred);
        // 1000 references held at 4 bytes and sent at 2 add 2000 here and take off 4000 below. A
        // deferred array has nothing to take off, as its references were not in the buffer.
        end += bytes.references * layout.referenceWidth;
        if (bytes.deferred == SIZE_MAX) end -= bytes.references * refSize_;
    }
    for (const std::uint64_t size : dataSizes)
        end += size;
    layout.tableOffset = end;
    layout.offsetWidth = byteWidthFor(end);
    return layout;
}

// For produced data this counts the bounds, so the result is then an upper limit; without them it
// is exact.
std::uint64_t PlistBuilder::streamedSize() const {
    const StreamLayout layout = streamLayout();
    return layout.tableOffset + std::uint64_t{count_} * layout.offsetWidth + 32;
}

namespace {

// Gathers small writes into larger ones for a sink, or writes them straight
// into the room a target lends. Bytes made in place go to `reserve(n)` (n
// bytes in one run) and count once `commit()` is called; where the target's
// room is shorter than n they are made in a spill buffer and copied over, so
// writers ask for at most `contiguous()` bytes where they can.
class Staging {
public:
    static constexpr std::size_t capacity = std::size_t{4} << 20;
    Staging(const std::function<void(std::span<const std::uint8_t>)>& sink, ByteRoom* target)
        : sink_(sink), target_(target) {
        if (!target_) buffer_.reserve(capacity);
    }
    void copy(const std::uint8_t* bytes, std::size_t n) {
        if (target_) {
            target_->write({bytes, n});
            handed_ += n;
            return;
        }
        // A large block skips the buffer. What is buffered goes first, or the sink would get the
        // bytes out of order.
        if (n >= capacity / 2) {
            flush();
            sink_({bytes, n});
            handed_ += n;
            return;
        }
        // No commit is needed: without a target, bytes count as soon as they are reserved.
        std::memcpy(reserve(n), bytes, n);
    }
    // The most bytes `reserve` gives in place.
    std::size_t contiguous() { return target_ ? target_->room().size() : std::numeric_limits<std::size_t>::max(); }
    // The pointer holds until the next reserve, copy or flush, so each stretch is filled and
    // committed before anything else is written. Without a target, a request above `capacity`
    // makes the buffer grow to fit.
    std::uint8_t* reserve(std::size_t n) {
        if (target_) {
            pending_ = n;
            const std::span<std::uint8_t> room = target_->room();
            spilled_ = room.size() < n;
            if (!spilled_) return room.data();
            spill_.resize(n);
            return spill_.data();
        }
        if (buffer_.size() + n > capacity) flush();
        const std::size_t at = buffer_.size();
        buffer_.resize(at + n);
        return buffer_.data() + at;
    }
    void commit() {
        if (!target_) return;
        if (spilled_) {
            target_->write({spill_.data(), pending_});
            spill_ = {};
        } else {
            target_->fill(pending_);
        }
        handed_ += pending_;
        pending_ = 0;
    }
    void flush() {
        if (buffer_.empty()) return;
        sink_(buffer_);
        handed_ += buffer_.size();
        buffer_.clear();
    }
    // The bytes given so far, handed on or not.
    std::uint64_t size() const { return handed_ + buffer_.size(); }
    // Bytes handed on past the buffer; flush first.
    void handedOn(std::uint64_t n) { handed_ += n; }

private:
    std::uint64_t handed_ = 0;
    const std::function<void(std::span<const std::uint8_t>)>& sink_;
    ByteRoom* target_;
    std::vector<std::uint8_t> buffer_;
    std::vector<std::uint8_t> spill_;
    std::size_t pending_ = 0;
    bool spilled_ = false;
};

}  // namespace

// Sends the finished list in one forward pass and returns its length. `patch` overwrites bytes
// already sent, at positions counted from the list's first byte. When `room` is given, the bytes
// go there instead of to `sink`. With `release` the buffer's pages may be given back on the way,
// so the list can be streamed once.
std::uint64_t PlistBuilder::stream(
    const Sink& sink, const std::function<void(std::uint64_t at, std::span<const std::uint8_t> bytes)>& patch,
    bool release, ByteRoom* room) const {
    if (produced_ != 0 && !patch) throw std::logic_error("a list with produced data is streamed with a patch");
    if (produced_ != 0 && room) throw std::logic_error("a list with produced data is not made in place");
    if (released_) throw std::logic_error("a list whose bytes were given back is not streamed again");
    StreamLayout layout = streamLayout();
    // The containers' headers, read again for the offset table after their bytes have gone on.
    std::vector<ContainerBytes> containerHeaders;
    containerHeaders.reserve(containers_.size());
    {
        std::size_t deferredSeen = 0;
        for (const std::uint32_t container : containers_)
            containerHeaders.push_back(containerBytes(container, deferredSeen));
    }
    const unsigned width = layout.referenceWidth;
    // The data objects' lengths as they come out.
    std::vector<std::uint64_t> dataSizes;
    dataSizes.reserve(referencedData_.size());
    for (const ReferencedData& data : referencedData_)
        dataSizes.push_back(data.size);
    const std::uint8_t* base = out_.data() + start_;
    const std::uint64_t end = out_.size() - start_;
    // Per deferred column, the direct integer keys it and the columns after it look up: the table's
    // pages of the keys above go back once the column before has gone out (its new objects too).
    std::vector<std::uint64_t> directKeysFrom(deferred_.size() + 1, 0);
    // Going backwards gives each column the largest need of itself and those after it: 10, 50 and
    // 20 become 50, 50 and 20, with 0 at the end. The table thus keeps 50 keys until the second
    // column is out, then 20, then none.
    for (std::size_t d = deferred_.size(); d-- > 0;)
        directKeysFrom[d] = std::max(directKeysFrom[d + 1], deferred_[d].directKeys);
    std::size_t deferredLeft = 0;  // the first deferred column not gone out
    const auto releaseDirectKeys = [&](std::uint32_t next) {
        if (!release) return;
        while (deferredLeft < deferred_.size() && deferred_[deferredLeft].object < next)
            ++deferredLeft;
        directIntegers_.releaseFrom(directKeysFrom[deferredLeft]);
    };
    Staging out(sink, room);
    // The objects, their bytes copied as they are but for containers' references
    // and the bytes of referenced data.
    std::uint64_t copied = 0;
    std::size_t nextData = 0;
    std::size_t nextRun = 0;
    // The whole pages of the list handed on are given back, when the list is
    // large enough to lie in memory mapped for it alone: from the first page
    // boundary inside its buffer to the last one before the bytes still to go
    // and before the buffer's last page.
    constexpr std::uintptr_t page = 4096;
    const auto bufferStart = reinterpret_cast<std::uintptr_t>(out_.data());
    const std::uintptr_t releaseEnd = ((bufferStart + out_.size()) & ~(page - 1)) - page;
    // Rounded up, so a page that also holds bytes from before the list is kept.
    std::uintptr_t releasedTo = (reinterpret_cast<std::uintptr_t>(base) + page - 1) & ~(page - 1);
    const bool releasing = release && out_.capacity() >= releasedListBytes;
    if (release) released_ = true;
    const auto releaseCopied = [&] {
        if (!releasing) return;
        const std::uintptr_t handedOn = reinterpret_cast<std::uintptr_t>(base) + static_cast<std::uintptr_t>(copied);
        const std::uintptr_t to = std::min(releaseEnd, handedOn & ~(page - 1));
        // Waits until at least 2 MiB can go back, which keeps the number of system calls low.
        if (to < releasedTo + (std::uintptr_t{2} << 20)) return;
        // The pages lie inside the list's own buffer, whose bytes before `copied` are not read again.
        // NOLINTNEXTLINE(performance-no-int-to-ptr)
        ::madvise(reinterpret_cast<void*>(releasedTo), to - releasedTo, MADV_DONTNEED);
        releasedTo = to;
    };
    // A run's objects are made again from their pieces, as many pieces at once
    // as fit the staging buffer or the room lent.
    const auto writeRun = [&](const ObjectRun& run) {
        // The held bytes in front of the run go first. The run itself takes nothing from the
        // buffer, so `copied` stops at heldAt and the next copy goes on from there.
        out.copy(base + copied, static_cast<std::size_t>(run.heldAt - copied));
        copied = run.heldAt;
        releaseCopied();
        const std::size_t pieces = run.pieces.size();
        const auto endByte = [&](std::size_t k) { return k + 1 < pieces ? run.pieces[k + 1].firstByte : run.bytes; };
        const auto endNumber = [&](std::size_t k) {
            return k + 1 < pieces ? run.pieces[k + 1].firstNumber : run.first + run.count;
        };
        for (std::size_t k = 0; k < pieces;) {
            const std::uint64_t from = run.pieces[k].firstByte;
            const std::size_t fits = std::min(Staging::capacity, out.contiguous());
            // One piece is taken even if it is larger than the room. With 4 MiB free and pieces of
            // 1.5 MiB, two go together, as a third would make 4.5.
            std::size_t last = k + 1;
            while (last < pieces && endByte(last) - from <= fits)
                ++last;
            std::uint8_t* at = out.reserve(static_cast<std::size_t>(endByte(last - 1) - from));
            forEachPiece(last - k, columnThreads_, [&](std::size_t i) {
                const RunPiece& piece = run.pieces[k + i];
                // A piece without objects has nothing to write and is passed over.
                if (piece.firstNumber != endNumber(k + i))
                    run.write(k + i, piece.firstNumber, endNumber(k + i), at + (piece.firstByte - from));
            });
            out.commit();
            k = last;
        }
    };
    // Sends the runs and referenced data numbered below `object`, merging two lists that are each
    // in number order. noObject stands for a list that is used up; it lies above every real
    // number, so passing it drains both.
    const auto referencedDataBefore = [&](std::uint32_t object) {
        for (;;) {
            const std::uint32_t run = nextRun < runs_.size() ? runs_[nextRun].first : noObject;
            const std::uint32_t next = nextData < referencedData_.size() ? referencedData_[nextData].object : noObject;
            if (std::min(run, next) >= object) return;
            if (run < next) {
                writeRun(runs_[nextRun++]);
                continue;
            }
            const std::size_t d = nextData++;
            const ReferencedData& data = referencedData_[d];
            const std::uint64_t from = heldOffsetOf(data.object);
            // The bytes before the data: one marker, or the marker, an integer marker and the
            // integer. With a 4-byte length that is 6.
            const std::uint64_t header = (base[from] & 0x0F) == 0x0F ? 2 + (1u << (base[from + 1] & 0x0F)) : 1;
            out.copy(base + copied, static_cast<std::size_t>(from + header - copied));
            copied = from + header;
            releaseCopied();
            if (!data.produce) {
                out.copy(data.bytes.data(), data.bytes.size());
                continue;
            }
            // The length's bytes, after the marker and the integer's marker.
            const std::uint64_t lengthAt = out.size() - (header - 2);
            // The producer writes straight to the sink, so buffered bytes must go out before it
            // starts. The length's position was taken just before: with a 6-byte header ending at
            // 106, its four bytes start at 102.
            out.flush();
            std::uint64_t made = 0;
            const std::optional<std::uint64_t> size = data.produce([&](std::span<const std::uint8_t> bytes) {
                made += bytes.size();
                if (made > data.size) throw std::logic_error("produced data longer than their bound");
                sink(bytes);
            });
            out.handedOn(made);
            const unsigned lengthWidth = static_cast<unsigned>(header - 2);
            // The length is patched over bytes already sent, so its width cannot change any more.
            // A producer that gives no size, reports another size than it wrote, or falls below
            // referencedDataBytes ends the stream in the same way.
            if (!size || *size != made || made < referencedDataBytes || byteWidthFor(made) != lengthWidth)
                throw platform::StreamedListChanged();
            std::uint8_t length[8];
            writeBigEndian(length, made, lengthWidth);
            patch(lengthAt, {length, lengthWidth});
            dataSizes[d] = made;
        }
    };
    for (std::size_t c = 0; c < containers_.size(); ++c) {
        const std::uint32_t container = containers_[c];
        // Bytes go out in number order, so runs and data in front of this container come before
        // it.
        referencedDataBefore(container);
        releaseDirectKeys(container);
        const std::uint64_t from = heldOffsetOf(container);
        out.copy(base + copied, static_cast<std::size_t>(from - copied));
        const ContainerBytes bytes = containerHeaders[c];
        out.copy(base + from, static_cast<std::size_t>(bytes.header));
        copied = from + bytes.header;
        releaseCopied();
        if (bytes.deferred != SIZE_MAX) {
            const ReferenceWriter& references = deferred_[bytes.deferred].references;
            const std::size_t chunk = std::max<std::size_t>(columnPiece_, Staging::capacity / width);
            for (std::uint64_t begin = 0; begin < bytes.references;) {
                auto n = static_cast<std::size_t>(std::min<std::uint64_t>(chunk, bytes.references - begin));
                // In a room lent, as many references as fit there (a reference
                // across its end is made aside and copied over).
                const std::size_t fits = out.contiguous() / width;
                // If not even one reference fits, n stays as it is and reserve lends the spill
                // buffer for the whole chunk.
                if (fits != 0 && fits < n) n = fits;
                std::uint8_t* at = out.reserve(n * width);
                // Each call writes its own slice of the reserved stretch, so the threads share no
                // bytes. The stretch is committed after all of them are done.
                forEachPiece((n + columnPiece_ - 1) / columnPiece_, columnThreads_, [&](std::size_t k) {
                    const std::size_t first = k * columnPiece_, last = std::min(n, first + columnPiece_);
                    references(begin + first, begin + last, width, at + first * width);
                });
                out.commit();
                begin += n;
            }
        } else {
            const auto n = static_cast<std::size_t>(bytes.references);
            // References held at refSize_ are written at the final width into the output; the
            // buffer's own copy is not changed.
            std::uint8_t* at = out.reserve(n * width);
            for (std::size_t r = 0; r < n; ++r)
                writeBigEndian(at + r * width, readBigEndian(base + copied + r * refSize_, refSize_), width);
            out.commit();
            copied += bytes.references * refSize_;
            releaseCopied();
        }
    }
    // Runs and data numbered after the last container are still to go, and then the held bytes
    // behind them.
    referencedDataBefore(noObject);
    releaseDirectKeys(noObject);
    out.copy(base + copied, static_cast<std::size_t>(end - copied));
    copied = end;
    releaseCopied();
    if (produced_ != 0) {
        // Data objects of one length might have been one object when written whole.
        for (std::size_t i = 0; i < referencedData_.size(); ++i)
            for (std::size_t j = i + 1; j < referencedData_.size(); ++j)
                if ((referencedData_[i].produce || referencedData_[j].produce) && dataSizes[i] == dataSizes[j])
                    throw platform::StreamedListChanged();
        layout = streamLayout(dataSizes);
    }
    // The offset table: every object moves by what the containers before it grew
    // or shrank and by the referenced data before it.
    std::uint64_t shift = 0;
    std::size_t k = 0;
    nextData = 0;
    constexpr std::uint32_t piece = 1u << 18;
    // The objects lie in number order, so their offsets are summed as they go.
    std::uint64_t offset = 0;
    for (std::uint32_t first = 0; first < count_;) {
        std::uint32_t n = std::min(piece, count_ - first);
        const std::size_t fits = out.contiguous() / layout.offsetWidth;
        if (fits != 0 && fits < n) n = static_cast<std::uint32_t>(fits);
        const std::uint32_t last = first + n;
        std::uint8_t* p = out.reserve(std::size_t{n} * layout.offsetWidth);
        for (std::uint32_t i = first; i < last; ++i, p += layout.offsetWidth) {
            // Adds the length of the object before, so the open length of the newest object is not
            // read.
            offset = i == 0 ? offsetMarks_[0] : offset + lengthOf(i - 1);
            writeBigEndian(p, offset + shift, layout.offsetWidth);
            if (k < containers_.size() && containers_[k] == i) {
                const ContainerBytes& bytes = containerHeaders[k];
                // The container's own offset is written already, so its change in size moves just
                // the objects after it. When references shrink, `shift` wraps below zero; unsigned
                // arithmetic wraps back when it is added to the offset, and the sum is right.
                shift += bytes.references * width;
                if (bytes.deferred == SIZE_MAX) shift -= bytes.references * refSize_;
                ++k;
            } else if (nextData < referencedData_.size() && referencedData_[nextData].object == i) {
                shift += dataSizes[nextData++];
            }
        }
        out.commit();
        first = last;
    }
    std::uint8_t* p = out.reserve(32);
    std::memset(p, 0, 32);
    p[6] = static_cast<std::uint8_t>(layout.offsetWidth);
    // The width the references were sent with, which may be less than refSize_.
    p[7] = static_cast<std::uint8_t>(width);
    writeBigEndian(p + 8, count_, 8);
    writeBigEndian(p + 16, 0, 8);
    writeBigEndian(p + 24, layout.tableOffset, 8);
    out.commit();
    out.flush();
    return out.size();
}

}  // namespace platform::detail
