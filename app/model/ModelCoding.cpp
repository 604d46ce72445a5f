/*
 * Translates the model's values to and from entries of a property list, with one encode and one
 * decode per type. Records nest: lab data passes its containers and lines back to the coder, which
 * comes to the pairs for those types and through them to the ones for text and UUIDs. The key
 * strings are the stored format, so both halves of a pair must spell them alike, and a renamed key
 * no longer matches documents already written. Checks for finite values and range sit on the
 * reading side, for dates and electrodes.
 */
#include "app/model/ModelCoding.h"

#include <cmath>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

void Coding<QString>::encode(Encoder& encoder, const QString& value) { encoder.encode(value.toStdString()); }

QString Coding<QString>::decode(const Decoder& decoder) {
    // The writer stores the text "$null" just as it stores an absent value. The
    // model's texts are never optional, so here it can only be that text; reading
    // it as a missing value would leave a project of that name unopenable.
    if (decoder.isNil()) return QStringLiteral("$null");
    return QString::fromStdString(decoder.decode<std::string>());
}

void Coding<QUuid>::encode(Encoder& encoder, const QUuid& value) {
    // Qt writes the hex digits in lower case, hence toUpper; WithoutBraces leaves the 36
    // characters with their hyphens.
    encoder.encode(value.toString(QUuid::WithoutBraces).toUpper().toStdString());
}

QUuid Coding<QUuid>::decode(const Decoder& decoder) {
    // The text is parsed by the platform's type, since QUuid's own string constructor turns
    // malformed text into a null UUID without an error. fromRfc4122 then takes the sixteen bytes
    // in the order in which they appear in the text.
    const Uuid uuid = decoder.decode<Uuid>();
    const QByteArray bytes(reinterpret_cast<const char*>(uuid.bytes.data()), static_cast<qsizetype>(uuid.bytes.size()));
    return QUuid::fromRfc4122(bytes);
}

void Coding<QDateTime>::encode(Encoder& encoder, const QDateTime& value) {
    // Dividing as a double keeps the milliseconds as a fraction: 1500 ms become 1.5 s. Only the
    // instant is stored, not the time zone, and reading gives it back in UTC.
    encoder.encode(Date::fromUnixTime(static_cast<double>(value.toMSecsSinceEpoch()) / 1000.0));
}

QDateTime Coding<QDateTime>::decode(const Decoder& decoder) {
    const double unix = decoder.decode<Date>().unixTime();
    // Rounding is needed because a fraction of a second is rarely exact in binary: 1.005 * 1000
    // comes out just below 1005, and cutting it off would lose a millisecond.
    const double msecs = std::round(unix * 1000.0);
    // This test has to come before the cast, as converting NaN or a number too large for qint64 is
    // undefined. NaN needs isfinite, since it compares false with the limit; the limit itself
    // still passes.
    if (!std::isfinite(msecs) || std::fabs(msecs) > corvelian::kLargestDocumentDateMSecs)
        decoder.throwDataCorrupted("Date out of range.");
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(msecs), Qt::UTC);
}

void Coding<corvelian::DiskElectrode>::encode(Encoder& encoder, const corvelian::DiskElectrode& value) {
    KeyedEncoder record = encoder.record();
    record.encode("type", value.type);
    record.encode("location", value.location);
    record.encode("direction", value.direction);
    record.encode("radius", value.radius);
}

namespace {

// An electrode's place, direction and size come from the geometry dialog and
// the imports, which take finite numbers only. A NaN or an infinity in them
// turns the electrode's frame into NaN, and every plot that looks at the ions
// from it shows nothing but NaN: such a value is damage.
std::vector<float> finiteValues(const KeyedDecoder& record, std::string_view key) {
    // The decoder of the entry itself is kept, so that an error below is raised on that entry and
    // not on the record around it.
    const Decoder stored = record.value(key);
    std::vector<float> values = stored.decode<std::vector<float>>();
    for (const float value : values) {
        if (!std::isfinite(value)) {
            // The first bad value ends the reading. A location of 0, infinity, 0 gives: The
            // electrode's "location" holds an infinity, not a finite number. NaN is asked about
            // first because it would fail the comparison with 0 and be called a negative infinity.
            stored.throwDataCorrupted("The electrode's \"" + std::string(key) + "\" holds " +
                                      (std::isnan(value) ? "NaN"
                                       : value > 0       ? "an infinity"
                                                         : "a negative infinity") +
                                      ", not a finite number.");
        }
    }
    return values;
}

}  // namespace

corvelian::DiskElectrode Coding<corvelian::DiskElectrode>::decode(const Decoder& decoder) {
    const KeyedDecoder record = decoder.record();
    auto type = record.decode<corvelian::ElectrodeType>("type");
    auto location = finiteValues(record, "location");
    auto direction = finiteValues(record, "direction");
    // The radius is a single number, so it gets its own check with the same order of questions as
    // in finiteValues.
    const Decoder storedRadius = record.value("radius");
    const float radius = storedRadius.decode<float>();
    if (!std::isfinite(radius)) {
        storedRadius.throwDataCorrupted(std::string("The electrode's \"radius\" is ") +
                                        (std::isnan(radius) ? "NaN"
                                         : radius > 0       ? "infinite"
                                                            : "negative infinite") +
                                        ", not a finite number.");
    }
    // The constructor runs only after location, direction and radius have passed, so what it
    // derives from them does not start from a NaN.
    return corvelian::DiskElectrode(type, std::move(location), std::move(direction), radius);
}

void Coding<corvelian::Boundary>::encode(Encoder& encoder, const corvelian::Boundary& value) {
    KeyedEncoder record = encoder.record();
    record.encode("x0", value.x0);
    record.encode("y0", value.y0);
    record.encode("x1", value.x1);
    record.encode("y1", value.y1);
}

corvelian::Boundary Coding<corvelian::Boundary>::decode(const Decoder& decoder) {
    const KeyedDecoder record = decoder.record();
    // The four numbers are taken over as stored; nothing here puts x0 and x1, or y0 and y1, in
    // order.
    corvelian::Boundary b;
    b.x0 = record.decode<float>("x0");
    b.y0 = record.decode<float>("y0");
    b.x1 = record.decode<float>("x1");
    b.y1 = record.decode<float>("y1");
    return b;
}

void Coding<corvelian::EnergyDistribution>::encode(Encoder& encoder, const corvelian::EnergyDistribution& value) {
    using Case = corvelian::EnergyDistribution::Case;
    // The switch has no default, so a compiler can warn when a new case is added to the enum but
    // not stored here. A kappa distribution with temperature 2.5 and kappa 3 becomes {"kappa":
    // {"_0": 2.5, "_1": 3}}.
    switch (value.kind()) {
        case Case::uniform: encoder.encodeCase("uniform"); break;
        case Case::beam: encoder.encodeCase("beam").encode("_0", value.temperature()); break;
        case Case::maxwellBoltzman: encoder.encodeCase("maxwellBoltzman").encode("_0", value.temperature()); break;
        case Case::kappa: {
            // The encoder is kept because two values belong under the one case; a second
            // encodeCase would begin the case again.
            KeyedEncoder values = encoder.encodeCase("kappa");
            values.encode("_0", value.temperature());
            values.encode("_1", value.kappaValue());
            break;
        }
    }
}

corvelian::EnergyDistribution Coding<corvelian::EnergyDistribution>::decode(const Decoder& decoder) {
    // The index is the position in this list, so the names must stay in step with the labels
    // below. Exchanging "beam" and "maxwellBoltzman" here alone would read one distribution as the
    // other without an error.
    const EnumCase c = decoder.decodeCase({"uniform", "beam", "maxwellBoltzman", "kappa"});
    switch (c.index) {
        case 0: return corvelian::EnergyDistribution::uniform();
        case 1: return corvelian::EnergyDistribution::beam(c.values.decode<float>("_0"));
        case 2: return corvelian::EnergyDistribution::maxwellBoltzman(c.values.decode<float>("_0"));
        // Stands for index 3, "kappa"; as the default it also gives every path a return.
        default: {
            // Read ahead of the call because C++ leaves the order of arguments open; this way "_0"
            // is read before "_1".
            const float t = c.values.decode<float>("_0");
            return corvelian::EnergyDistribution::kappa(t, c.values.decode<float>("_1"));
        }
    }
}

void Coding<corvelian::DataContainer>::encode(Encoder& encoder, const corvelian::DataContainer& v) {
    KeyedEncoder record = encoder.record();
    record.encode("id", v.id);
    record.encode("name", v.name);
    record.encode("unit", v.unit);
    record.encode("format", v.format);
    record.encode("scale", v.scale);
    // Both counts are written from their own fields and not from the array sizes, so a container
    // with a count of 5 and three positions is stored with exactly that.
    record.encode("numberOfPositions", v.numberOfPositions);
    record.encode("positions", v.positions);
    record.encode("positionIDs", v.positionIDs);
    record.encode("numberOfPotentials", v.numberOfPotentials);
    record.encode("potentials", v.potentials);
    record.encode("data", v.data);
}

corvelian::DataContainer Coding<corvelian::DataContainer>::decode(const Decoder& decoder) {
    const KeyedDecoder r = decoder.record();
    // All eleven fields are replaced below, so no default shows through. The id comes from the
    // document, which keeps the container's identity across saving and opening.
    corvelian::DataContainer v;
    v.id = r.decode<QUuid>("id");
    v.name = r.decode<QString>("name");
    v.unit = r.decode<QString>("unit");
    v.format = r.decode<QString>("format");
    v.scale = r.decode<double>("scale");
    v.numberOfPositions = r.decode<std::int64_t>("numberOfPositions");
    v.positions = r.decode<std::vector<double>>("positions");
    v.positionIDs = r.decode<std::vector<std::int64_t>>("positionIDs");
    v.numberOfPotentials = r.decode<std::int64_t>("numberOfPotentials");
    v.potentials = r.decode<std::vector<double>>("potentials");
    // Each row is a list with its own length, and the rows are not measured against the two
    // counts.
    v.data = r.decode<std::vector<std::vector<float>>>("data");
    return v;
}

void Coding<corvelian::LineParameter>::encode(Encoder& encoder, const corvelian::LineParameter& v) {
    KeyedEncoder record = encoder.record();
    record.encode("id", v.id);
    record.encode("name", v.name);
    record.encode("mass", v.mass);
    record.encode("dustComposition", v.dustComposition);
    record.encode("impactSpeed", v.impactSpeed);
}

corvelian::LineParameter Coding<corvelian::LineParameter>::decode(const Decoder& decoder) {
    const KeyedDecoder r = decoder.record();
    corvelian::LineParameter v;
    v.id = r.decode<QUuid>("id");
    v.name = r.decode<QString>("name");
    v.mass = r.decode<double>("mass");
    v.dustComposition = r.decode<QString>("dustComposition");
    // The speeds are read as doubles, as the struct keeps them; an empty list stays empty.
    v.impactSpeed = r.decode<std::vector<double>>("impactSpeed");
    return v;
}

void Coding<corvelian::LabData>::encode(Encoder& encoder, const corvelian::LabData& v) {
    KeyedEncoder record = encoder.record();
    record.encode("id", v.id);
    // The struct holds both containers by value, so they are written even when the import had
    // none: LabData::make has then put an empty table with its own id in their place.
    record.encode("stretchParameter", v.stretchParameter);
    record.encode("stretchParameterUncertainty", v.stretchParameterUncertainty);
    record.encode("numberOfLines", v.numberOfLines);
    record.encode("lineParameter", v.lineParameter);
    record.encode("lineData", v.lineData);
    record.encode("lineSigma", v.lineSigma);
}

corvelian::LabData Coding<corvelian::LabData>::decode(const Decoder& decoder) {
    const KeyedDecoder r = decoder.record();
    corvelian::LabData v;
    v.id = r.decode<QUuid>("id");
    v.stretchParameter = r.decode<corvelian::DataContainer>("stretchParameter");
    v.stretchParameterUncertainty = r.decode<corvelian::DataContainer>("stretchParameterUncertainty");
    // Taken as stored and not worked out from the three lists that follow, which may differ from
    // it and from each other in length.
    v.numberOfLines = r.decode<std::int64_t>("numberOfLines");
    v.lineParameter = r.decode<std::vector<corvelian::LineParameter>>("lineParameter");
    v.lineData = r.decode<std::vector<corvelian::DataContainer>>("lineData");
    v.lineSigma = r.decode<std::vector<corvelian::DataContainer>>("lineSigma");
    return v;
}

void Coding<corvelian::LaunchPosition>::encode(Encoder& encoder, const corvelian::LaunchPosition& v) {
    KeyedEncoder record = encoder.record();
    record.encode("id", v.id);
    record.encode("posID", v.posID);
    record.encode("position", v.position);
}

corvelian::LaunchPosition Coding<corvelian::LaunchPosition>::decode(const Decoder& decoder) {
    const KeyedDecoder r = decoder.record();
    corvelian::LaunchPosition v;
    v.id = r.decode<QUuid>("id");
    // Read as a 64-bit integer, the same type as a container's positionIDs, so the two compare
    // without conversion.
    v.posID = r.decode<std::int64_t>("posID");
    v.position = r.decode<double>("position");
    return v;
}

}  // namespace platform
