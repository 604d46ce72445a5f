#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Calcora/Fit/PropertyObservers.h"
#include "Calcora/Fit/Uuid.h"
#include "Calcora/Synchronized.h"

namespace calcora {

// Turns a number into text and back for the formatted properties of a fit
// parameter (a user interface's number formatter stands behind it).
class NumberFormatter {
public:
    virtual ~NumberFormatter() = default;
    // The text of the value, or none when the formatter has none for it.
    virtual std::optional<std::string> stringForObjectValue(double value) const = 0;
    // The number a text stands for, or none.
    virtual std::optional<double> numberFromString(const std::string& text) const = 0;
};

class ParameterInfo;
using ParameterInfoRef = std::shared_ptr<ParameterInfo>;

// One parameter of a least-squares fit: identity, name, start value, fixed
// flag, lower and upper limits, an optional tie to another parameter, step
// controls and the side of its finite-difference derivative. A shared object
// handled by reference (ParameterInfoRef); two records are equal only when
// they are the same object.
//
// Every value but `uuid` and `formatter` sits in its own Synchronized box on
// the numerical library's shared queue: a get is a guarded read, a set a
// guarded write, a modify a guarded read, the caller's change and a guarded
// write (two visits, not atomic). `uuid` and `formatter` are plain fields and
// must not be changed while another thread uses the record. No accessor may be
// called from work that runs on the shared queue itself.
//
// Entry 0 of `limited` and `limits` concerns the lower limit, entry 1 the
// upper. The arrays are stored at any length; a missing entry counts as an
// unset limit (see lowerLimit()/upperLimit()).
class ParameterInfo : public std::enable_shared_from_this<ParameterInfo> {
public:
    // The side of the finite-difference derivative, by its code.
    enum class Side : std::int64_t {
        left = -1,      // backward difference (f(x) - f(x - h)) / h
        automatic = 0,  // forward, turned backward near the upper limit
        right = 1,      // forward, turned backward near the upper limit
        twoSided = 2,   // central difference
    };
    // -1, 0, 1 and 2 give their side; any other code none.
    static std::optional<Side> sideFromCode(std::int64_t code);
    static std::int64_t code(Side side) { return static_cast<std::int64_t>(side); }
    static std::string description(Side side);

    // The plain initialiser: every field at its default, a fresh random uuid.
    ParameterInfo();
    // The full initialiser. `tiedToUUID` becomes the uuid `tiedTo` has now (no
    // reference to `tiedTo` is kept); `minStep` stays none and `tiedToIndex`
    // -1. No argument is tested.
    ParameterInfo(double value, bool fixed, std::vector<bool> limited, std::vector<double> limits,
                  const ParameterInfoRef& tiedTo, double tieFactor, std::optional<double> step,
                  std::optional<double> relStep, std::optional<double> maxStep, Side side,
                  std::optional<std::string> name, std::shared_ptr<NumberFormatter> formatter);
    ParameterInfo(const ParameterInfo&) = delete;
    ParameterInfo& operator=(const ParameterInfo&) = delete;

    static ParameterInfoRef make() { return std::make_shared<ParameterInfo>(); }
    // A record with the start value and every other setting at its default.
    static ParameterInfoRef make(double value);

    // --- plain field
    Uuid uuid() const { return uuid_; }
    void setUuid(const Uuid& uuid) { uuid_ = uuid; }
    void modifyUuid(const std::function<void(Uuid&)>& change) { change(uuid_); }

    // --- observed properties (every set is announced before and after the store)
    std::optional<std::string> name() const { return name_.wrappedValue(); }
    void setName(std::optional<std::string> name);
    double value() const { return value_.wrappedValue(); }
    void setValue(double value);
    bool fixed() const { return fixed_.wrappedValue(); }
    void setFixed(bool fixed);
    std::vector<bool> limited() const { return limited_.wrappedValue(); }
    void setLimited(std::vector<bool> limited);
    std::vector<double> limits() const { return limits_.wrappedValue(); }
    void setLimits(std::vector<double> limits);
    double tieFactor() const { return tieFactor_.wrappedValue(); }
    void setTieFactor(double factor);
    Side side() const { return side_.wrappedValue(); }
    void setSide(Side side);
    std::int64_t sideCode() const { return code(side()); }
    // The runtime's integer setter: a code outside -1 to 2 stores side 0.
    void setSideCode(std::int64_t code);
    std::shared_ptr<NumberFormatter> formatter() const { return formatter_; }
    void setFormatter(std::shared_ptr<NumberFormatter> formatter);

    // --- boxed, not announced
    std::optional<Uuid> tiedToUUID() const { return tiedToUUID_.wrappedValue(); }
    void setTiedToUUID(std::optional<Uuid> uuid) { tiedToUUID_.setWrappedValue(uuid); }
    void modifyTiedToUUID(const std::function<void(std::optional<Uuid>&)>& change) { tiedToUUID_.modify(change); }
    std::int64_t tiedToIndex() const { return tiedToIndex_.wrappedValue(); }
    void setTiedToIndex(std::int64_t index) { tiedToIndex_.setWrappedValue(index); }
    void modifyTiedToIndex(const std::function<void(std::int64_t&)>& change) { tiedToIndex_.modify(change); }
    std::optional<double> maxStep() const { return maxStep_.wrappedValue(); }
    void setMaxStep(std::optional<double> step) { maxStep_.setWrappedValue(step); }
    void modifyMaxStep(const std::function<void(std::optional<double>&)>& change) { maxStep_.modify(change); }
    std::optional<double> minStep() const { return minStep_.wrappedValue(); }
    void setMinStep(std::optional<double> step) { minStep_.setWrappedValue(step); }
    void modifyMinStep(const std::function<void(std::optional<double>&)>& change) { minStep_.modify(change); }
    std::optional<double> step() const { return step_.wrappedValue(); }
    void setStep(std::optional<double> step) { step_.setWrappedValue(step); }
    void modifyStep(const std::function<void(std::optional<double>&)>& change) { step_.modify(change); }
    std::optional<double> relStep() const { return relStep_.wrappedValue(); }
    void setRelStep(std::optional<double> step) { relStep_.setWrappedValue(step); }
    void modifyRelStep(const std::function<void(std::optional<double>&)>& change) { relStep_.modify(change); }

    // --- unguarded reads: only while no thread can write the field
    std::optional<std::string> unguardedName() const { return name_.unguardedValue(); }
    double unguardedValue() const { return value_.unguardedValue(); }
    bool unguardedFixed() const { return fixed_.unguardedValue(); }
    std::vector<bool> unguardedLimited() const { return limited_.unguardedValue(); }
    std::vector<double> unguardedLimits() const { return limits_.unguardedValue(); }
    std::optional<Uuid> unguardedTiedToUUID() const { return tiedToUUID_.unguardedValue(); }
    double unguardedTieFactor() const { return tieFactor_.unguardedValue(); }
    std::int64_t unguardedTiedToIndex() const { return tiedToIndex_.unguardedValue(); }
    std::optional<double> unguardedMaxStep() const { return maxStep_.unguardedValue(); }
    std::optional<double> unguardedMinStep() const { return minStep_.unguardedValue(); }
    std::optional<double> unguardedStep() const { return step_.unguardedValue(); }
    std::optional<double> unguardedRelStep() const { return relStep_.unguardedValue(); }
    Side unguardedSide() const { return side_.unguardedValue(); }

    // The limit that applies, or none: the flag must be set and the entry
    // present. One guarded read of each array.
    std::optional<double> lowerLimit() const;
    std::optional<double> upperLimit() const;

    // Whether the start value and the limits agree (fixed records always do).
    bool isSound() const;

    // Takes the source's uuid, values, tie, steps, side, name and formatter
    // (shared); keeps its own minStep and tiedToIndex.
    void copyFrom(const ParameterInfo& source);
    // A new record: the plain initialiser followed by copyFrom(*this).
    ParameterInfoRef copy() const;

    // --- observation
    PropertyObservers::Token addObserver(std::string key, PropertyObserver observer) {
        return observers_.add(std::move(key), std::move(observer));
    }
    void removeObserver(PropertyObservers::Token token) { observers_.remove(token); }

    // --- derived properties, observed through the keys they are computed from
    bool limited0() const;
    void setLimited0(bool on);
    bool limited1() const;
    void setLimited1(bool on);
    double limits0() const;
    void setLimits0(double limit);
    double limits1() const;
    void setLimits1(double limit);
    std::string valueFormatted() const;
    void setValueFormatted(const std::string& text);
    std::string limits0Formatted() const;
    void setLimits0Formatted(const std::string& text);
    std::string limits1Formatted() const;
    void setLimits1Formatted(const std::string& text);

    static std::set<std::string> keyPathsForValuesAffectingLimited0() { return {"limited"}; }
    static std::set<std::string> keyPathsForValuesAffectingLimited1() { return {"limited"}; }
    static std::set<std::string> keyPathsForValuesAffectingLimits0() { return {"limits"}; }
    static std::set<std::string> keyPathsForValuesAffectingLimits1() { return {"limits"}; }
    static std::set<std::string> keyPathsForValuesAffectingValueFormatted() { return {"value"}; }
    static std::set<std::string> keyPathsForValuesAffectingLimits0Formatted() { return {"limits0"}; }
    static std::set<std::string> keyPathsForValuesAffectingLimits1Formatted() { return {"limits1"}; }

    // A text as the POSIX strtod reads it, taken only when the whole text is
    // consumed; an empty text and one beginning with white space do not read.
    static std::optional<double> readPlainNumber(const std::string& text);

private:
    template <class T>
    using Box = Synchronized<T>;

    template <class T>
    void announcedSet(const char* key, Box<T>& box, T value);
    std::string formatted(double value) const;
    std::optional<double> parsed(const std::string& text) const;

    Uuid uuid_;
    Box<std::optional<std::string>> name_{std::nullopt};
    Box<double> value_{0.0};
    Box<bool> fixed_{false};
    Box<std::vector<bool>> limited_{std::vector<bool>{false, false}};
    Box<std::vector<double>> limits_{std::vector<double>{0.0, 0.0}};
    Box<std::optional<Uuid>> tiedToUUID_{std::nullopt};
    Box<double> tieFactor_{1.0};
    Box<std::int64_t> tiedToIndex_{-1};
    Box<std::optional<double>> maxStep_{std::nullopt};
    Box<std::optional<double>> minStep_{std::nullopt};
    Box<std::optional<double>> step_{std::nullopt};
    Box<std::optional<double>> relStep_{std::nullopt};
    Box<Side> side_{Side::automatic};
    std::shared_ptr<NumberFormatter> formatter_;
    PropertyObservers observers_;
};

}  // namespace calcora
