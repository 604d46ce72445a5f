/*
 * Turns a simulation's ions into a compressed blob and back. For a save, compressIons() gives the
 * whole blob, while a bound from ionBlobStreamBound() lets streamIons() hand it out piece by piece
 * instead. After opening, load() has extractIons() rebuild the ions, then weights them and signals
 * the change. Ions are rebuilt outside the ion lock and put in place under it, so an unpacking
 * that fails leaves the former ions and bytes untouched.
 */
#include <algorithm>
#include <optional>
#include <string>

#include "app/model/IonContainerCoding.h"
#include "app/model/Project.h"
#include "app/model/Simulation.h"
#include "app/common/Log.h"
#include "platform/Lzfse.h"

// Packing the ions for the document, unpacking them after opening, loading.
namespace corvelian {

namespace {

void logMessage(const std::string& message, std::string_view function, long line) {
    logging::logMessage(LogChannel::Simulation, message, function, line);
}

void logError(const std::string& message, std::string_view function, long line) {
    logging::logError(LogChannel::Simulation, message, function, line);
}

// The ions as the container that packs them; the float columns are written from
// the ions' own, which stay alive with it.
struct PackedIons {
    // Members are initialized in this order, and makeIonContainer takes both kept and borrowed, so
    // container has to stay last.
    IonArray kept;
    BorrowedIonColumns borrowed;
    IonContainer container;

    explicit PackedIons(const Simulation& simulation)
        : kept(simulation.ions()),
          container(makeIonContainer(kept, simulation.hasTurningData, simulation.xPlanePosition.has_value(),
                                     simulation.yPlanePosition.has_value(), simulation.zPlanePosition.has_value(),
                                     borrowed)) {}
};

}  // namespace

SharedBytes Simulation::compressIons() const {
    // This also lets a simulation whose unpacking failed be saved with the bytes it came with,
    // rather than with a container of the ions it lacks.
    if (auto kept = compressedData()) return kept;
    const PackedIons packed(*this);
    std::size_t archiveSize = 0;
    SharedBytes blob(packIonBlob(packed.container, compression, &archiveSize, &packed.borrowed));
    logMessage("data size before compressing: " + std::to_string(archiveSize), "compressIons()", __LINE__);
    logMessage("data size after compressing: " + std::to_string(blob.size()), "compressIons()", __LINE__);
    return blob;
}

std::optional<std::uint64_t> Simulation::ionBlobStreamBound() const {
    // Fewer ions take little memory either way, and their blob's length could need a narrower integer than
    // the bound's, which the save would only find out after writing it.
    constexpr std::int64_t fewestIons = 100'000;
    // Kept bytes need no packing and so no stream. With LZFSE and none kept, 99,999 ions give no
    // bound and 100,000 do.
    if (compression != platform::Compression::lzfse || numberOfIons() < fewestIons || compressedData())
        return std::nullopt;
    // Two bounds nested: the largest archive for this many ions, then the most LZFSE can make of
    // an archive that size.
    return platform::lzfseStreamBound(ionArchiveBound(static_cast<std::uint64_t>(numberOfIons())));
}

std::optional<std::uint64_t> Simulation::streamIons(const std::function<void(std::span<const std::uint8_t>)>& sink,
                                                    std::uint64_t bound) const {
    // Packs the current ions without looking at the kept bytes or the compression method;
    // ionBlobStreamBound() gives a bound only when neither stands in the way.
    const PackedIons packed(*this);
    std::size_t archiveSize = 0;
    const std::optional<std::uint64_t> size =
        packIonBlobTo(packed.container, bound, sink, &archiveSize, &packed.borrowed);
    logMessage("data size before compressing: " + std::to_string(archiveSize), "compressIons()", __LINE__);
    if (size) logMessage("data size after compressing: " + std::to_string(*size), "compressIons()", __LINE__);
    return size;
}

void Simulation::extractIons(bool keepCompressedData, platform::MemoryBudget* budget, const Simulation* unpackedTwin) {
    // This handle keeps the buffer alive during unpacking even if another thread drops or replaces
    // the kept bytes.
    const SharedBytes data = compressedData();
    logMessage("data size before decompressing: " + std::to_string(data.size()),
               "extractIons(keepCompressedData:)", __LINE__);
    // Returns normally and without signals, so load() still goes on to weight the ions already
    // there.
    if (!data) return;
    try {
        IonArray rebuilt;
        if (unpackedTwin) {
            if (!unpackedTwin->isLoaded()) {
                // The twin's error is copied under the twin's lock and rethrown after its release.
                // The catch below then records it for this simulation as well.
                std::exception_ptr failure;
                {
                    std::lock_guard lock(unpackedTwin->ionsLock_);
                    failure = unpackedTwin->loadFailure_;
                }
                if (failure) std::rethrow_exception(failure);
            }
            const IonArray unpacked = unpackedTwin->ions();
            // The plain columns stay shared; the results are the simulation's own.
            platform::MemoryCharge memory(budget);
            try {
                // Only the results are charged, one float per column and one byte for each ion,
                // before they are allocated. If floatColumnCount were 5, 1,000 ions would take
                // 1,000 × (5 × 4 + 1) = 21,000 bytes.
                memory.grow(unpacked.size() * (IonResults::floatColumnCount * sizeof(float) + 1));
            } catch (const platform::MemoryBudgetError& error) {
                throw ionMemoryExceeded(error.limit());
            }
            memory.keep();
            rebuilt = unpacked.withOwnResults();
            logMessage("ions taken from simulation " +
                           unpackedTwin->id.toString(QUuid::WithoutBraces).toUpper().toStdString() +
                           ", which shares these data",
                       "extractIons(keepCompressedData:)", __LINE__);
        } else {
            // Declared ahead of memory, which draws from it, so that it is destroyed after it.
            std::optional<platform::MemoryBudget> own;
            if (!budget) budget = &own.emplace(ionMemoryBudget(ionMemoryShare(compression, data.size())));
            platform::MemoryCharge memory(budget);
            std::size_t archiveSize = 0;
            IonContainer container = unpackIonBlob(data.span(), compression, &archiveSize, &memory);
            logMessage("data size after decompressing: " + std::to_string(archiveSize),
                       "extractIons(keepCompressedData:)", __LINE__);
            rebuilt = container.takeIons();
            // What the ions hold stays drawn from the budget; the columns they were made of are gone.
            memory.resize(std::min(memory.bytes(), rebuilt.memoryBytes()));
            memory.keep();
        }
        {
            // Ions, count, flag and bytes change under one lock, so storageCopy() gets either the
            // former state or the new one, not a mixture.
            std::lock_guard lock(ionsLock_);
            ions_ = std::move(rebuilt);
            numberOfIons_.store(static_cast<std::int64_t>(ions_.size()));
            loadFailed_.store(false);
            loadFailure_ = nullptr;
            if (!keepCompressedData) data_ = SharedBytes();
        }
    } catch (const std::exception& error) {
        // The bytes stay: they are all the simulation has of its ions.
        {
            std::lock_guard lock(ionsLock_);
            loadFailure_ = std::current_exception();
        }
        // Raised after loadFailure_ is stored, so that a twin seeing the failure finds the error
        // to rethrow.
        loadFailed_.store(true);
        logError(std::string("caught error: ") + error.what(), "extractIons(keepCompressedData:)", __LINE__);
        throw;
    }
    // Emitted with the lock released, because a directly connected slot may call ions(), which
    // takes it.
    emit reload();
    emit objectWillChange();
}

void Simulation::load(Project* project, bool keepCompressedData, const WeightingStep& weigh,
                      platform::MemoryBudget* budget, const Simulation* unpackedTwin) {
    logMessage("extract ions of simulation " + id.toString(QUuid::WithoutBraces).toUpper().toStdString(),
               "load(for:keepCompressedData:)", __LINE__);
    if (project) project->sendIsUnpacking(true);
    try {
        extractIons(keepCompressedData, budget, unpackedTwin);
    } catch (...) {
        // Lowers what was raised before the attempt, or the project would stay marked as
        // unpacking. The error goes on to the caller, with no weighting and no closing signals.
        if (project) project->sendIsUnpacking(false);
        throw;
    }
    if (project && weigh) weigh(*this, project->energyDistribution());
    if (project) project->sendIsUnpacking(false);
    // extractIons() has already signalled the rebuilt ions; this second pair tells listeners that
    // the weighting is done.
    emit reload();
    emit objectWillChange();
}

void Simulation::adoptPlanePositions(Project* project) const {
    if (!project) return;
    // Copied by value because the call may be queued and run after this simulation has changed or
    // gone. With project as the context object, Qt discards a queued call if the project is
    // destroyed first.
    const auto x = xPlanePosition, y = yPlanePosition, z = zPlanePosition;
    if (!x && !y && !z) return;
    // On the project's thread, as one change of its geometry.
    QMetaObject::invokeMethod(
        project,
        [project, x, y, z] {
            project->modifyGeometry([&](InstrumentGeometry& geometry) {
                // An absent position leaves the project's own in place: with only y recorded as
                // 12, yPlanePosition becomes 12 and the other two stay.
                if (x) geometry.xPlanePosition = *x;
                if (y) geometry.yPlanePosition = *y;
                if (z) geometry.zPlanePosition = *z;
            });
        },
        Qt::AutoConnection);
}

}  // namespace corvelian
