/*
 * Stores the settings of one fit parameter and tells observers when the observed ones change.
 * Setters for single limit entries and for formatted text work out a whole new value and hand it
 * to the plain setters, which announce the key before and after writing the box. Getters for
 * derived properties compute their result from the boxes on each call and cache nothing. Text goes
 * through the optional formatter first, with a locale-independent number reader behind it.
 */
#include "Calcora/Fit/ParameterInfo.h"

#include <locale.h>
#include <cctype>
#include <clocale>
#include <cstdlib>

#include "Tessel/NumberText.h"

namespace calcora {
namespace {

// Maps each derived key to the keys it is computed from. The formatted limits name limits0 and
// limits1, which in turn name limits, so the table describes a chain of two steps. It is static
// because each record's observers_ receives its address and needs the table to outlive the
// constructor.
const PropertyObservers::Dependencies& derivedKeys() {
    static const PropertyObservers::Dependencies dependencies{
        {"limited0", ParameterInfo::keyPathsForValuesAffectingLimited0()},
        {"limited1", ParameterInfo::keyPathsForValuesAffectingLimited1()},
        {"limits0", ParameterInfo::keyPathsForValuesAffectingLimits0()},
        {"limits1", ParameterInfo::keyPathsForValuesAffectingLimits1()},
        {"valueFormatted", ParameterInfo::keyPathsForValuesAffectingValueFormatted()},
        {"limits0Formatted", ParameterInfo::keyPathsForValuesAffectingLimits0Formatted()},
        {"limits1Formatted", ParameterInfo::keyPathsForValuesAffectingLimits1Formatted()},
    };
    return dependencies;
}

// Created on the first call and kept for the life of the process, so parsing neither depends on
// the global locale nor allocates a new one per number.
locale_t posixLocale() {
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

}  // namespace

std::optional<ParameterInfo::Side> ParameterInfo::sideFromCode(std::int64_t code) {
    // The range test must come before the cast, since the cast itself would accept any integer: 2
    // gives twoSided, 3 gives none.
    if (code < -1 || code > 2) return std::nullopt;
    return static_cast<Side>(code);
}

std::string ParameterInfo::description(Side side) {
    switch (side) {
        case Side::left:
            return "Left-side derivative";
        case Side::automatic:
            return "One-sided automatic derivative";
        case Side::right:
            return "Right-sided derivative";
        case Side::twoSided:
            return "Two-sided derivative";
    }
    return "One-sided automatic derivative";
}

ParameterInfo::ParameterInfo() : uuid_(randomUuid()), observers_(&derivedKeys()) {}

// Fills the boxes directly, without announcements, as nobody can observe a record still being
// built. The uuid of tiedTo is read once here, so a later setUuid on that record does not update
// this tie.
ParameterInfo::ParameterInfo(double value, bool fixed, std::vector<bool> limited, std::vector<double> limits,
                             const ParameterInfoRef& tiedTo, double tieFactor, std::optional<double> step,
                             std::optional<double> relStep, std::optional<double> maxStep, Side side,
                             std::optional<std::string> name, std::shared_ptr<NumberFormatter> formatter)
    : uuid_(randomUuid()),
      name_(std::move(name)),
      value_(value),
      fixed_(fixed),
      limited_(std::move(limited)),
      limits_(std::move(limits)),
      tiedToUUID_(tiedTo ? std::optional<Uuid>(tiedTo->uuid()) : std::nullopt),
      tieFactor_(tieFactor),
      maxStep_(maxStep),
      step_(step),
      relStep_(relStep),
      side_(side),
      formatter_(std::move(formatter)),
      observers_(&derivedKeys()) {}

ParameterInfoRef ParameterInfo::make(double value) {
    auto info = std::make_shared<ParameterInfo>();
    // Written straight to the box: the record has no observers yet.
    info->value_.setWrappedValue(value);
    return info;
}

// Shared path of the boxed, observed setters. The box still holds the old value at willChange and
// already holds the new one at didChange, so the order of the three steps matters. There is no
// comparison with the old value: storing an equal one is announced too.
template <class T>
void ParameterInfo::announcedSet(const char* key, Box<T>& box, T value) {
    const std::string name(key);
    observers_.announce(name, ChangePhase::willChange);
    box.setWrappedValue(std::move(value));
    observers_.announce(name, ChangePhase::didChange);
}

// The key strings here and in the setters below must match the names used in derivedKeys(), or the
// derived properties lose their link to the source.
void ParameterInfo::setName(std::optional<std::string> name) {
    announcedSet("name", name_, std::move(name));
}
void ParameterInfo::setValue(double value) {
    announcedSet("value", value_, value);
}
void ParameterInfo::setFixed(bool fixed) {
    announcedSet("fixed", fixed_, fixed);
}
void ParameterInfo::setLimited(std::vector<bool> limited) {
    announcedSet("limited", limited_, std::move(limited));
}
void ParameterInfo::setLimits(std::vector<double> limits) {
    announcedSet("limits", limits_, std::move(limits));
}
void ParameterInfo::setTieFactor(double factor) {
    announcedSet("tieFactor", tieFactor_, factor);
}
void ParameterInfo::setSide(Side side) {
    announcedSet("side", side_, side);
}
void ParameterInfo::setSideCode(std::int64_t code) {
    setSide(sideFromCode(code).value_or(Side::automatic));
}

void ParameterInfo::setFormatter(std::shared_ptr<NumberFormatter> formatter) {
    // The formatter is a plain field without a box, so announcedSet cannot be used and the two
    // announcements are written out.
    observers_.announce("formatter", ChangePhase::willChange);
    formatter_ = std::move(formatter);
    observers_.announce("formatter", ChangePhase::didChange);
}

std::optional<double> ParameterInfo::lowerLimit() const {
    // Flags and limits are copied in two separate reads, and each copy is checked for its own
    // length before indexing. Flags {true} with limits {} therefore give none.
    const auto flags = limited();
    if (flags.empty() || !flags[0]) return std::nullopt;
    const auto values = limits();
    if (values.empty()) return std::nullopt;
    return values[0];
}

std::optional<double> ParameterInfo::upperLimit() const {
    const auto flags = limited();
    if (flags.size() < 2 || !flags[1]) return std::nullopt;
    const auto values = limits();
    if (values.size() < 2) return std::nullopt;
    return values[1];
}

bool ParameterInfo::isSound() const {
    // A fixed record passes whatever its limits say. Otherwise only limits that are switched on
    // and present count, and the bounds are inclusive: with both on, limits {0, 10} accept a start
    // of 10 and reject 12, while {5, 5} accepts only 5.
    if (fixed()) return true;
    const auto flags = limited();
    const auto values = limits();
    const bool lowerOn = flags.size() > 0 && flags[0] && values.size() > 0;
    const bool upperOn = flags.size() > 1 && flags[1] && values.size() > 1;
    if (lowerOn && upperOn && values[0] > values[1]) return false;
    const double start = value();
    if (lowerOn && values[0] > start) return false;
    if (upperOn && start > values[1]) return false;
    return true;
}

void ParameterInfo::copyFrom(const ParameterInfo& source) {
    // The identity is taken over as well, so afterwards both records answer to one uuid and a tie
    // that stores it matches either.
    uuid_ = source.uuid_;
    setValue(source.value());
    setFixed(source.fixed());
    setLimited(source.limited());
    setLimits(source.limits());
    // The tie uuid and the three steps go directly to their boxes and are not announced, unlike
    // the values copied through setters.
    tiedToUUID_.setWrappedValue(source.tiedToUUID_.wrappedValue());
    setTieFactor(source.tieFactor());
    step_.setWrappedValue(source.step_.wrappedValue());
    relStep_.setWrappedValue(source.relStep_.wrappedValue());
    maxStep_.setWrappedValue(source.maxStep_.wrappedValue());
    setSide(source.side());
    setName(source.name());
    setFormatter(source.formatter());
}

ParameterInfoRef ParameterInfo::copy() const {
    // The random uuid made here is replaced by copyFrom. Observers are not carried over, and
    // minStep and tiedToIndex stay at none and -1.
    auto copied = std::make_shared<ParameterInfo>();
    copied->copyFrom(*this);
    return copied;
}

bool ParameterInfo::limited0() const {
    const auto flags = limited();
    return !flags.empty() && flags[0];
}

bool ParameterInfo::limited1() const {
    const auto flags = limited();
    return flags.size() > 1 && flags[1];
}

double ParameterInfo::limits0() const {
    const auto values = limits();
    // Ignores the flag, and 0.0 may mean a missing entry or a stored zero; lowerLimit() tells
    // these apart.
    return values.empty() ? 0.0 : values[0];
}

double ParameterInfo::limits1() const {
    const auto values = limits();
    return values.size() > 1 ? values[1] : 0.0;
}

// The entry setters fill a missing entry with an unset flag or a zero limit.
void ParameterInfo::setLimited0(bool on) {
    auto flags = limited();
    if (flags.empty()) flags.resize(2, false);
    flags[0] = on;
    setLimited(std::move(flags));
}

void ParameterInfo::setLimited1(bool on) {
    auto flags = limited();
    // Growing keeps the first flag: {true} becomes {true, false} before entry 1 is set. The read
    // and the write are separate visits, so a change made by another thread in between is
    // overwritten.
    if (flags.size() < 2) flags.resize(2, false);
    flags[1] = on;
    setLimited(std::move(flags));
}

void ParameterInfo::setLimits0(double limit) {
    auto values = limits();
    if (values.empty()) values.resize(2, 0.0);
    // Only the number changes. The limit takes effect in lowerLimit() once flag 0 is set too.
    values[0] = limit;
    setLimits(std::move(values));
}

void ParameterInfo::setLimits1(double limit) {
    auto values = limits();
    if (values.size() < 2) values.resize(2, 0.0);
    values[1] = limit;
    setLimits(std::move(values));
}

std::string ParameterInfo::formatted(double number) const {
    const auto shared = formatter();
    if (!shared) return tessel::shortestText(number);
    // A formatter that has no text for the number yields the placeholder, not the plain text used
    // when there is no formatter.
    return shared->stringForObjectValue(number).value_or("??");
}

std::optional<double> ParameterInfo::readPlainNumber(const std::string& text) {
    if (text.empty()) return std::nullopt;
    const unsigned char first = static_cast<unsigned char>(text.front());
    // strtod skips leading white space by itself, so it has to be refused beforehand.
    if (first == ' ' || first == '\t' || first == '\n' || first == '\v' || first == '\f' || first == '\r') {
        return std::nullopt;
    }
    char* end = nullptr;
    const double number = strtod_l(text.c_str(), &end, posixLocale());
    // Demands that the whole text was read: "1.5" passes, while "1,5" stops at the comma, "1.5 "
    // at the blank and "abc" at the start, so all three give none.
    if (end != text.c_str() + text.size()) return std::nullopt;
    return number;
}

std::optional<double> ParameterInfo::parsed(const std::string& text) const {
    if (const auto shared = formatter()) {
        // A text the formatter declines still gets a second chance as a plain number.
        if (auto number = shared->numberFromString(text)) return number;
    }
    return readPlainNumber(text);
}

std::string ParameterInfo::valueFormatted() const {
    return formatted(value());
}
void ParameterInfo::setValueFormatted(const std::string& text) {
    // Unreadable text is stored as 0.0 and announced like any other value; the old value is not
    // kept. The two limit setters below treat such text the same way.
    setValue(parsed(text).value_or(0.0));
}
std::string ParameterInfo::limits0Formatted() const {
    return formatted(limits0());
}
void ParameterInfo::setLimits0Formatted(const std::string& text) {
    setLimits0(parsed(text).value_or(0.0));
}
std::string ParameterInfo::limits1Formatted() const {
    return formatted(limits1());
}
void ParameterInfo::setLimits1Formatted(const std::string& text) {
    setLimits1(parsed(text).value_or(0.0));
}

}  // namespace calcora
