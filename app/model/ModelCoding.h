#pragma once

#include <QDateTime>
#include <QString>
#include <QUuid>

#include "Calcora/Filter/DenoisingFilterCoding.h"
#include "app/model/EnergyDistribution.h"
#include "app/model/Geometry.h"
#include "app/model/Ion.h"
#include "app/model/MeasuredData.h"
#include "platform/Compression.h"
#include "platform/PropertyListCoder.h"

namespace corvelian {

// The instants a document keeps: at most this many milliseconds from 1970-01-01
// UTC either way (about 285,000 years), so that the count of milliseconds is a
// whole number as a Double. Reading refuses a date beyond it.
inline constexpr double kLargestDocumentDateMSecs = 9.0e15;

}  // namespace corvelian

// The stored forms of the model's values inside the document's property list.
// (The processing filter's comes with the filter itself.)
namespace platform {

// Texts as strings, UUIDs as their upper-case text, dates as property-list dates
// (kept to the millisecond in memory).
template <>
struct Coding<QString> {
    static void encode(Encoder& encoder, const QString& value);
    static QString decode(const Decoder& decoder);
};
template <>
struct Coding<QUuid> {
    static void encode(Encoder& encoder, const QUuid& value);
    static QUuid decode(const Decoder& decoder);
};
template <>
struct Coding<QDateTime> {
    static void encode(Encoder& encoder, const QDateTime& value);
    static QDateTime decode(const Decoder& decoder);
};

template <>
struct Coding<corvelian::ElectrodeType>
    : CodeEnumCoding<corvelian::ElectrodeType, corvelian::ElectrodeType::solid, corvelian::ElectrodeType::grid> {
    static constexpr std::string_view typeName = "ElectrodeType";
};
template <>
struct Coding<corvelian::SpectrometerType>
    : CodeEnumCoding<corvelian::SpectrometerType, corvelian::SpectrometerType::linear,
                     corvelian::SpectrometerType::reflectron, corvelian::SpectrometerType::largeAreaReflectron> {
    static constexpr std::string_view typeName = "SpectrometerType";
};
template <>
struct Coding<corvelian::EndOfLife>
    : CodeEnumCoding<corvelian::EndOfLife, corvelian::EndOfLife::unknown, corvelian::EndOfLife::hitElectrode,
                     corvelian::EndOfLife::exceededTimeLimit, corvelian::EndOfLife::killedByExternalProgram> {
    static constexpr std::string_view typeName = "EndOfLife";
};
template <>
struct Coding<corvelian::ImpactSite>
    : CodeEnumCoding<corvelian::ImpactSite, corvelian::ImpactSite::unidentified, corvelian::ImpactSite::ionSensor,
                     corvelian::ImpactSite::ionSensorPlane, corvelian::ImpactSite::impactTarget,
                     corvelian::ImpactSite::wall, corvelian::ImpactSite::grid, corvelian::ImpactSite::stopped> {
    static constexpr std::string_view typeName = "ImpactSite";
};
template <>
struct Coding<Compression>
    : CodeEnumCoding<Compression, Compression::none, Compression::lzma, Compression::lzfse, Compression::lz4,
                     Compression::zlib> {
    static constexpr std::string_view typeName = "Compression";
};

// {"type", "location", "direction", "radius"}; decoding rebuilds the derived rotation.
template <>
struct Coding<corvelian::DiskElectrode> {
    static void encode(Encoder& encoder, const corvelian::DiskElectrode& value);
    static corvelian::DiskElectrode decode(const Decoder& decoder);
};
template <>
struct Coding<corvelian::Boundary> {
    static void encode(Encoder& encoder, const corvelian::Boundary& value);
    static corvelian::Boundary decode(const Decoder& decoder);
};
// {case: {"_0": ..., "_1": ...}}.
template <>
struct Coding<corvelian::EnergyDistribution> {
    static void encode(Encoder& encoder, const corvelian::EnergyDistribution& value);
    static corvelian::EnergyDistribution decode(const Decoder& decoder);
};

template <>
struct Coding<corvelian::DataContainer> {
    static void encode(Encoder& encoder, const corvelian::DataContainer& value);
    static corvelian::DataContainer decode(const Decoder& decoder);
};
template <>
struct Coding<corvelian::LineParameter> {
    static void encode(Encoder& encoder, const corvelian::LineParameter& value);
    static corvelian::LineParameter decode(const Decoder& decoder);
};
template <>
struct Coding<corvelian::LabData> {
    static void encode(Encoder& encoder, const corvelian::LabData& value);
    static corvelian::LabData decode(const Decoder& decoder);
};
template <>
struct Coding<corvelian::LaunchPosition> {
    static void encode(Encoder& encoder, const corvelian::LaunchPosition& value);
    static corvelian::LaunchPosition decode(const Decoder& decoder);
};

}  // namespace platform
