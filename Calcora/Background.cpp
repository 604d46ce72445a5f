/*
 * Evaluates, subtracts, fits and edits the baseline of a sampled signal. The integer model code
 * picks the branch in valueAtTime and subtract; data held for the other models stay stored but are
 * ignored. The user model lives in two parallel tables that must keep equal lengths, so adding or
 * removing a point first finds its index on the caller's thread, then checks that index again and
 * writes inside a block on the shared queue. Fitting does its heavy work before it enters the
 * queue, and copying goes field by field through copyValues inside one block.
 */
#include "Calcora/Background.h"

#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <atomic>
#include <mutex>

#include "Calcora/DispatchQueue.h"
#include "Calcora/Filter/DenoisingFilter.h"
#include "Calcora/Interpolate.h"
#include "Calcora/Lasso.h"
#include "Tessel/NumberText.h"

namespace calcora {
namespace {

// One flag for the whole process, not per object. It is atomic because it is read and set without
// the queue.
std::atomic<bool> gSupportsSecureCoding{true};

using Error = Background::Error;

// Two or more points in tables of equal length.
bool usableTables(const std::optional<std::vector<float>>& times, const std::optional<std::vector<float>>& amplitudes) {
    // Presence is tested first, since the sizes are read through the optionals.
    return times && amplitudes && times->size() == amplitudes->size() && times->size() >= 2;
}

void logUndefinedUserModel() {
    Background::logger().error("{}", "User model undefined");
}

// Table entries as the debug lines show them: times 10^6 in single precision.
std::string scaled(float entry) {
    return tessel::shortestText(entry * 1e6f);
}

// Shows entries first and first + 1, leaving out whichever lies outside the table. With first = -1
// only entry 0 appears, without a comma; nearestUserPointIndex passes that for the last point of a
// one-entry table.
std::string neighbours(const std::vector<float>& table, std::int64_t first) {
    std::string text = " [";
    const auto count = static_cast<std::int64_t>(table.size());
    if (first >= 0 && first < count) text += scaled(table[static_cast<std::size_t>(first)]);
    if (first + 1 >= 0 && first + 1 < count) {
        if (first >= 0) text += ", ";
        text += scaled(table[static_cast<std::size_t>(first + 1)]);
    }
    return text + "]";
}

}  // namespace

// Returns string literals, so nothing is allocated and the text outlives the exception.
const char* Background::Error::what() const noexcept {
    return code_ == Code::undefinedUserModel ? "The user background model is undefined"
                                             : "The user point index is out of bounds";
}

// The range test comes before the cast, so a result always names an enumerator: 3 gives pellam,
// while 4 and -1 give none.
std::optional<Background::Model> Background::modelFromCode(std::int64_t code) {
    if (code < 0 || code > 3) return std::nullopt;
    return static_cast<Model>(code);
}

// Both tables become present even when the arguments are empty. That matters to the point
// operations, which accept an empty time table but throw for an absent one.
Background::Background(std::vector<float> userModelTime, std::vector<float> userModelAmplitude)
    : model_(static_cast<std::int64_t>(Model::user)),
      userModelTime_(std::move(userModelTime)),
      userModelAmplitude_(std::move(userModelAmplitude)) {}

// Knots come before amplitudes, and both are float vectors, so swapped arguments would still
// compile.
Background::Background(std::vector<float> pellamModelKnots, std::vector<float> pellamModelAmplitude, float pellamTau,
                       float pellamLambda)
    : model_(static_cast<std::int64_t>(Model::pellam)),
      pellamModelAmplitude_(std::move(pellamModelAmplitude)),
      pellamModelKnots_(std::move(pellamModelKnots)),
      pellamTau_(pellamTau),
      pellamLambda_(pellamLambda) {}

// One queue serves every instance, so a block for one background also holds up changes to all
// others.
DispatchQueue& Background::lockQueue() {
    static DispatchQueue queue("background.lock.queue");
    return queue;
}

spdlog::logger& Background::logger() {
    // The registry is asked first because spdlog throws when a second logger is created under a
    // registered name. The static pointer keeps the logger alive even if it is later dropped from
    // the registry.
    static const std::shared_ptr<spdlog::logger> logger = [] {
        constexpr const char* kName = "Calcora/Background";
        auto existing = spdlog::get(kName);
        return existing ? existing : spdlog::stderr_color_mt(kName);
    }();
    return *logger;
}

bool Background::supportsSecureCoding() {
    return gSupportsSecureCoding.load();
}

void Background::setSupportsSecureCoding(bool value) {
    gSupportsSecureCoding.store(value);
}

// Switches on the raw integer because setModel stores codes outside the enumeration too; those
// reach the default branch and give 0. The time is narrowed to float to match the table.
float Background::valueAtTime(double t) const {
    switch (model_) {
        case static_cast<std::int64_t>(Model::user):
            if (!usableTables(userModelTime_, userModelAmplitude_)) return 0.0f;
            return interpolate(*userModelAmplitude_, *userModelTime_, static_cast<float>(t));
        case static_cast<std::int64_t>(Model::flat):
            return flatModel_;
        default:
            return 0.0f;
    }
}

std::vector<float> Background::subtracted(const std::vector<double>& times, const std::vector<float>& data) const {
    std::vector<float> result = data;
    subtract(times, result);
    return result;
}

// Each branch makes its checks before the first write, which is what leaves the data untouched
// when an error is thrown. A new branch has to keep that order.
void Background::subtract(const std::vector<double>& times, std::vector<float>& data) const {
    switch (model_) {
        case static_cast<std::int64_t>(Model::pellam): {
            // A missing fit subtracts nothing, whereas an unusable user table throws below.
            if (!pellamModelAmplitude_) return;
            // Only a shorter fit is refused; surplus values at its end are ignored.
            if (pellamModelAmplitude_->size() < data.size()) throw Error(Error::Code::indexOutOfBounds);
            for (std::size_t i = 0; i < data.size(); ++i)
                data[i] = data[i] - (*pellamModelAmplitude_)[i];
            return;
        }
        case static_cast<std::int64_t>(Model::user): {
            if (!usableTables(userModelTime_, userModelAmplitude_)) throw Error(Error::Code::undefinedUserModel);
            if (times.size() < data.size()) throw Error(Error::Code::indexOutOfBounds);
            // Only as many times as there are data values are converted, so surplus times are
            // ignored. The size check above keeps the end iterator inside the vector.
            const std::vector<float> narrowed(times.begin(), times.begin() + static_cast<std::ptrdiff_t>(data.size()));
            const std::vector<float> background = interpolate(*userModelAmplitude_, *userModelTime_, narrowed);
            for (std::size_t i = 0; i < data.size(); ++i)
                data[i] = data[i] - background[i];
            return;
        }
        case static_cast<std::int64_t>(Model::flat): {
            const float offset = -flatModel_;
            for (float& v : data)
                v = v + offset;
            return;
        }
        default:
            return;
    }
}

// Runs the filter and the regression on local values only, so a failed fit leaves the previous
// model in place and other users of the queue don't wait for the computation.
void Background::fitPellamModel(const std::vector<float>& data, WlWaveletType waveletType,
                                std::int64_t waveletParameter, WlThresholding thresholding, std::int64_t coarsestLevel,
                                float scale, float tau, float lambda) {
    const std::vector<float> signal =
        data.size() > 3 ? waveletFilter(data, coarsestLevel, thresholding, waveletType, waveletParameter, scale) : data;
    SplineLassoScan scan = splineLassoScan(signal, 3, 40, tau, 0.9995f);
    // Fits that were tried without one being chosen count as failure. A scan with no fits at all
    // is not an error, and its fitted values are stored like any others.
    if (!scan.fits.empty() && !scan.chosen) {
        logger().error("{}", "Background fit failed: no penalty weight gave a solution");
        return;
    }
    // The model code and the amplitudes change in one block, so copies made on the queue see
    // either the old fit or the new one.
    lockQueue().sync([&] {
        model_ = static_cast<std::int64_t>(Model::pellam);
        pellamTau_ = tau;
        pellamLambda_ = lambda;
        pellamModelAmplitude_ = std::move(scan.fitted);
    });
}

std::int64_t Background::userPointCount() const {
    return userModelTime_ ? static_cast<std::int64_t>(userModelTime_->size()) : 0;
}

// Separates two cases that addUserPoint treats differently: an absent time table throws, while an
// empty one gives none and lets the first point start the tables. Otherwise the result is the
// index after which the point belongs, with -1 for the front.
std::optional<std::int64_t> Background::userPointInsertionIndex(double t) const {
    if (!userModelTime_) {
        logUndefinedUserModel();
        throw Error(Error::Code::undefinedUserModel);
    }
    if (userModelTime_->empty()) return std::nullopt;
    return locate(*userModelTime_, static_cast<float>(t));
}

// Asks locate for the interval around t and then picks the closer end. An index of -1 becomes the
// first point and count - 1 stays the last one; in between, the two distances are compared in
// single precision.
std::optional<std::int64_t> Background::nearestUserPointIndex(double t) const {
    if (!userModelTime_) {
        logUndefinedUserModel();
        throw Error(Error::Code::undefinedUserModel);
    }
    const std::vector<float>& table = *userModelTime_;
    if (table.empty()) return std::nullopt;
    const auto count = static_cast<std::int64_t>(table.size());
    const auto v = static_cast<float>(t);
    const std::int64_t i = locate(table, v);
    // Asked once up front, so that no text is built for the lines when debug output is off.
    const bool logging = logger().should_log(spdlog::level::debug);
    const auto line = [&](const char* lead, std::int64_t shown, std::int64_t first) {
        if (!logging) return;
        logger().debug("{}", lead + tessel::shortestText(t * 1e6) + " -> index: " + tessel::integerText(shown) +
                                 neighbours(table, first));
    };

    std::int64_t result = 0;
    if (i == -1) {
        result = 0;
        line("  time: ", -1, 0);
    } else if (i == count - 1) {
        result = i;
        line(" time: ", i, i - 1);
    } else if (v - table[static_cast<std::size_t>(i)] > table[static_cast<std::size_t>(i + 1)] - v) {
        result = i + 1;
        line(" time: ", i + 1, i);
    } else {
        // The comparison above is strict, so a tie ends here with the lower index. In a table of 1
        // and 3, time 2 gives distances 1 and 1 and index 0; time 2.5 gives 1.5 and 0.5 and index
        // 1.
        result = i;
        line(" time: ", i, i);
    }
    if (result < 0 || result >= count) {
        line(" Index is out of bound! time: ", i, i);
        throw Error(Error::Code::indexOutOfBounds);
    }
    return result;
}

// Checks the length of the point before reading it, then looks up the position and inserts both
// values at the same index, so that the tables stay parallel.
std::int64_t Background::addUserPoint(const std::vector<double>& point) {
    if (point.size() < 2) throw Error(Error::Code::indexOutOfBounds);
    const auto time = static_cast<float>(point[0]);
    const auto amplitude = static_cast<float>(point[1]);
    const auto k = userPointInsertionIndex(point[0]);
    if (!k) {
        // The first point replaces both tables, so a leftover amplitude table cannot end up longer
        // than the time table.
        lockQueue().sync([&] {
            userModelTime_ = std::vector<float>{time};
            userModelAmplitude_ = std::vector<float>{amplitude};
        });
        return 0;
    }
    // The lookup names the point before the gap: -1 inserts at 0, the front, and 1 inserts at 2.
    const auto at = static_cast<std::size_t>(*k + 1);
    lockQueue().sync([&] {
        // The index was found outside the queue, so it is tested again here. Both tables are
        // tested before either is changed, and inserting at the size itself is allowed because
        // that appends. An absent table passes and stays absent.
        const auto fits = [at](const std::optional<std::vector<float>>& table) { return !table || at <= table->size(); };
        if (!fits(userModelTime_) || !fits(userModelAmplitude_)) throw Error(Error::Code::indexOutOfBounds);
        if (userModelTime_) userModelTime_->insert(userModelTime_->begin() + static_cast<std::ptrdiff_t>(at), time);
        if (userModelAmplitude_)
            userModelAmplitude_->insert(userModelAmplitude_->begin() + static_cast<std::ptrdiff_t>(at), amplitude);
    });
    return *k + 1;
}

// Removes the nearest point however far it lies from t, as there is no distance limit. A missing
// time table throws from the lookup.
void Background::removeUserPoint(double t) {
    const auto k = nearestUserPointIndex(t);
    if (!k) return;
    const auto at = static_cast<std::size_t>(*k);
    lockQueue().sync([&] {
        // Strictly less than the size, unlike the test for inserting, because an existing element
        // must be there to erase.
        const auto holds = [at](const std::optional<std::vector<float>>& table) { return !table || at < table->size(); };
        if (!holds(userModelTime_) || !holds(userModelAmplitude_)) throw Error(Error::Code::indexOutOfBounds);
        if (userModelTime_) userModelTime_->erase(userModelTime_->begin() + static_cast<std::ptrdiff_t>(at));
        if (userModelAmplitude_)
            userModelAmplitude_->erase(userModelAmplitude_->begin() + static_cast<std::ptrdiff_t>(at));
    });
}

// Overwrites in place and keeps the index: the table is not sorted again, so the caller must
// choose a time that lies between the neighbours of point k.
void Background::updateUserPoint(const std::vector<double>& point, std::int64_t k) {
    if (!userModelTime_ || !userModelAmplitude_) {
        logUndefinedUserModel();
        throw Error(Error::Code::undefinedUserModel);
    }
    if (point.size() < 2) throw Error(Error::Code::indexOutOfBounds);
    lockQueue().sync([&] {
        const auto inside = [k](const std::optional<std::vector<float>>& table) {
            return table && k >= 0 && k < static_cast<std::int64_t>(table->size());
        };
        if (!inside(userModelTime_) || !inside(userModelAmplitude_)) throw Error(Error::Code::indexOutOfBounds);
        (*userModelTime_)[static_cast<std::size_t>(k)] = static_cast<float>(point[0]);
        (*userModelAmplitude_)[static_cast<std::size_t>(k)] = static_cast<float>(point[1]);
    });
}

// Has to run inside a block on the queue, which both callers provide; it doesn't enter the queue
// itself, since nested calls are not allowed. The setters take arrays by value, so the target gets
// its own storage. A new field must be added here or copies will lose it.
void Background::copyValues(const Background& from, Background& to) {
    to.model_ = from.model_;
    to.setFlatModel(from.flatModel());
    to.setUserModelTime(from.userModelTime());
    to.setUserModelAmplitude(from.userModelAmplitude());
    to.setPellamModelAmplitude(from.pellamModelAmplitude());
    to.setPellamModelKnots(from.pellamModelKnots());
    to.setPellamTau(from.pellamTau());
    to.setPellamLambda(from.pellamLambda());
}

std::unique_ptr<Background> Background::makeCopy() const {
    auto copy = std::make_unique<Background>();
    lockQueue().sync([&] { copyValues(*this, *copy); });
    return copy;
}

void Background::setValues(const Background& other) {
    // Copying an object onto itself would change nothing, so the queue is not entered.
    if (&other == this) return;
    lockQueue().sync([&] { copyValues(other, *this); });
}

}  // namespace calcora
