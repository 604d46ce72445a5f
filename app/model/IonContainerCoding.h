#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "app/model/IonContainer.h"
#include "platform/Compression.h"
#include "platform/MemoryBudget.h"
#include "platform/PropertyListCoder.h"

// The keyed form of an ion container as a binary property list, and the blob a
// simulation keeps in the document: the list, archived as a data object, then
// compressed by the simulation's method.
namespace corvelian {

// The container's 33 columns as a binary property list; an absent element of
// an optional column is the null marker "$null".
// The columns are looked up on `threads` threads (0: every core) in pieces of
// `pieceElements`; the bytes do not depend on either.
std::vector<std::uint8_t> encodeIonContainer(const IonContainer& container, unsigned threads = 0,
                                             std::size_t pieceElements = std::size_t{1} << 16);
// Reads the 33 columns ("impactSite" may be missing). Fails with the decoding
// error for a missing key, an element of the wrong kind, an id outside
// 0 ... 4,294,967,295, or a code outside EndOfLife or ImpactSite. With a memory
// charge, the memory the columns and the ions rebuilt from them will take is
// taken from it (by the lengths the list gives its columns) before any column
// is read; a budget that has not got it fails as platform::MemoryBudgetError.
// The columns are read on several threads at once; the result and the error
// (the first in the order of the columns) are those of reading them one after
// another, which `sequential` does. `forIons` reads as `parallel` for a
// container that is only made into ions (takeIons): the columns of an optional
// field that hold nothing but "$null", each at least as long as "id", are left
// empty, which gives the same ions and errors without holding the nulls.
enum class ColumnDecoding { parallel, sequential, forIons };
IonContainer decodeIonContainer(std::span<const std::uint8_t> propertyList, platform::MemoryCharge* memory = nullptr,
                                ColumnDecoding columns = ColumnDecoding::parallel);

// The three layers: container → property list → keyed archive → compression.
// With `borrowed` (of makeIonContainer), its columns stand for the container's.
std::vector<std::uint8_t> packIonBlob(const IonContainer& container, platform::Compression method,
                                      std::size_t* archiveSize = nullptr,
                                      const BorrowedIonColumns* borrowed = nullptr);

// The same LZFSE blob handed to `sink` as it is made, its compressed pieces in
// order, never held whole; returns its length. Gives nothing, having handed on
// nothing, when the blob could be longer than `bound`; and nothing, having
// handed on a part, when coding does not pay (packIonBlob then makes the raw
// stream).
std::optional<std::uint64_t> packIonBlobTo(const IonContainer& container, std::uint64_t bound,
                                           const platform::ByteSink& sink, std::size_t* archiveSize = nullptr,
                                           const BorrowedIonColumns* borrowed = nullptr);
// The most bytes the archive of `ions` ions can take, for any ions: every
// column's element as its longest object, with its reference and its offset at
// their widest.
std::uint64_t ionArchiveBound(std::uint64_t ions);

// The memory that unpacking a document's ion blobs may take, all of them
// together: the archives while they are read, the decoded columns, and the ions
// rebuilt from them. A base of 128 MiB, which any document may take, and for
// each blob (once, however many simulations share it) a multiple of its stored
// bytes by its method; never more than half the machine's physical memory.
//
// The multiples are what a real simulation can need with room to spare.
// Measured on 2,000,000 ions of the Fly2 sample, unpacking takes per stored byte
// 2.8 (none), 6.7 (LZ4), 11 (LZFSE, zLib) and 33 (LZMA) bytes of memory; 500,000
// ions that all repeat one flight compress further and take 2.9, 19, 40 and
// 290, which the base covers up to about 900,000 such ions under LZMA and three
// million under the others. The multiples (8, 32, 32, 128) are three times the
// first figures or more: a document does not reach its budget by accident, and
// a blob that would unpack past it (a bomb behind a valid header, columns of
// millions of references to one number) is damaged. Unpacking never holds more
// than the budget, whether one simulation unpacks or all of them at once.
inline constexpr std::uint64_t kIonMemoryBase = std::uint64_t{128} << 20;
std::uint64_t ionMemoryMultiple(platform::Compression method);
// The base plus the blobs' shares (their stored bytes times their multiple), capped.
std::uint64_t ionMemoryBudget(std::uint64_t blobShares);
inline std::uint64_t ionMemoryShare(platform::Compression method, std::uint64_t blobSize) {
    return blobSize * ionMemoryMultiple(method);
}

// The error of ion data that would take more memory than the budget of `limit` bytes.
platform::DecodingError ionMemoryExceeded(std::uint64_t limit);

// The reverse; the container is validated, so its ions can be rebuilt safely,
// and read for ions (ColumnDecoding::forIons): an optional field none of whose
// ions has a value comes back with empty columns.
// Unpacking stops as soon as the first bytes show no keyed archive (with the
// unarchiver's error), and as soon as it would take more memory than the
// charge's budget has (a decoding error, data corrupted, that names the
// budget): the archive's bytes while it is read (given back before it
// returns), then the container's and its ions' (which stay charged). Without a
// charge the blob has a budget of its own (ionMemoryBudget of its share).
IonContainer unpackIonBlob(std::span<const std::uint8_t> blob, platform::Compression method,
                           std::size_t* archiveSize = nullptr, platform::MemoryCharge* memory = nullptr);

}  // namespace corvelian
