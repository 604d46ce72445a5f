#pragma once

// Writes Fly2 recordings of analytic flights, so that hits, times and crossings
// are known. Header-only: the tests and the import benchmark share it.
//
// The ions start at the origin on a grid of launch energies, elevations and
// azimuths (in the frame of a target facing +x: elevation 90° is along +x, the
// azimuth is atan2(y, z)) and fly in a uniform field along +x that gives every
// ion the energy of the acceleration voltage on its way to the sensor plane at
// x = length. Their paths are parabolas with a straight x-axis: x = vx·t + a·t²/2,
// y = vy·t, z = vz·t. A path that meets the plane within the sensor's radius
// hits the sensor disc; one that meets it beyond hits the sensor plane (both end
// with a hit record on the plane). Optional records: a crossing of the x plane
// and the end at the time limit for slower flights.
//
// Layout: a header line, the quoted count line, a row of column titles, then one
// record of 14 numbers per event: ion number, event code, time (µs), mass (u),
// charge, x, y, z (mm), azimuth, elevation (degrees), vx, vy, vz (mm/µs),
// kinetic energy (eV).

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/AtomicFile.h"

namespace fly2gen {

// sqrt(2·e/u)·1e-3: the speed in mm/µs of an ion of 1 eV and 1 u.
inline constexpr double kSpeedPerRootEnergy = 13.891388;

struct Grid {
    double energyStep = 1;  // eV; energies energyStep · 1 ... energyStep · energies
    int energies = 4;
    double elevationStep = 30;  // degrees; elevations 90, 90 - step, ... down to 0
    double azimuthStep = 90;    // degrees; azimuths -180, -180 + step, ... below 180
    bool zeroEnergyIon = true;  // one ion of energy 0 first (the zero-energy time of flight)
};

struct Setup {
    double mass = 100;                // u
    double voltage = 2500;            // V; the energy an ion gains on its way to the sensor plane
    double length = 300;              // mm; the sensor plane is x = length
    double sensorRadius = 15;         // mm
    std::optional<double> xPlane;     // a crossing plane x = xPlane, recorded for every ion
    std::optional<double> timeLimit;  // µs; slower flights end there with event 16
    bool quotes = false;              // every field in double quotes
    bool crlf = false;                // CR LF line ends
    int digits = 7;                   // significant digits of the numbers
};

// What the recording says of an ion and what follows for it.
struct ExpectedIon {
    std::int64_t id = 0;
    double energy = 0;
    double azimuth = 0;    // degrees
    double elevation = 0;  // degrees
    double velocity[3] = {0, 0, 0};
    bool hitsSensor = false;  // ends on the sensor disc
    bool stopped = false;     // ends at the time limit
    double time = 0;          // time of the end record
    double impact[3] = {0, 0, 0};
    double impactVelocity[3] = {0, 0, 0};
    double impactEnergy = 0;
    double distanceFromAxis = 0;  // of the end point, to tell rim cases
    std::optional<double> crossingTime;
    double crossingPoint[2] = {0, 0};  // [y, z]
};

struct Recording {
    std::vector<ExpectedIon> ions;
    double acceleration = 0;    // mm/µs²
    double zeroEnergyTime = 0;  // µs
    std::uintmax_t bytes = 0;
};

inline double accelerationOf(const Setup& s) {
    return kSpeedPerRootEnergy * kSpeedPerRootEnergy * s.voltage / (2 * s.mass * s.length);
}

// The time at which x(t) = distance, for x = vx·t + a·t²/2.
inline double timeToReach(double vx, double a, double distance) {
    return (-vx + std::sqrt(vx * vx + 2 * a * distance)) / a;
}

// All ions of a grid with their analytic flights, in recording order: energy by
// energy, each from elevation 90° down and azimuth -180° up.
inline std::vector<ExpectedIon> flights(const Grid& grid, const Setup& setup) {
    const double a = accelerationOf(setup);
    const double degree = std::acos(-1.0) / 180;
    std::vector<ExpectedIon> ions;
    auto fly = [&](double energy, double elevation, double azimuth) {
        ExpectedIon ion;
        ion.id = static_cast<std::int64_t>(ions.size()) + 1;
        ion.energy = energy;
        ion.elevation = elevation;
        ion.azimuth = azimuth;
        const double speed = kSpeedPerRootEnergy * std::sqrt(energy / setup.mass);
        if (elevation == 90) {
            ion.velocity[0] = speed;  // exactly along the axis
        } else {
            ion.velocity[0] = speed * std::sin(elevation * degree);
            ion.velocity[1] = speed * std::cos(elevation * degree) * std::sin(azimuth * degree);
            ion.velocity[2] = speed * std::cos(elevation * degree) * std::cos(azimuth * degree);
        }
        const double* v = ion.velocity;
        double t = timeToReach(v[0], a, setup.length);
        ion.stopped = setup.timeLimit && t > *setup.timeLimit;
        if (ion.stopped) t = *setup.timeLimit;
        ion.time = t;
        ion.impact[0] = v[0] * t + a * t * t / 2;
        ion.impact[1] = v[1] * t;
        ion.impact[2] = v[2] * t;
        ion.impactVelocity[0] = v[0] + a * t;
        ion.impactVelocity[1] = v[1];
        ion.impactVelocity[2] = v[2];
        const double speed2 = ion.impactVelocity[0] * ion.impactVelocity[0] + v[1] * v[1] + v[2] * v[2];
        ion.impactEnergy = setup.mass * speed2 / (kSpeedPerRootEnergy * kSpeedPerRootEnergy);
        ion.distanceFromAxis = std::hypot(ion.impact[1], ion.impact[2]);
        ion.hitsSensor = !ion.stopped && ion.distanceFromAxis <= setup.sensorRadius;
        if (setup.xPlane) {
            const double tc = timeToReach(v[0], a, *setup.xPlane);
            if (tc <= t) {
                ion.crossingTime = tc;
                ion.crossingPoint[0] = v[1] * tc;
                ion.crossingPoint[1] = v[2] * tc;
            }
        }
        ions.push_back(ion);
    };
    if (grid.zeroEnergyIon) fly(0, 90, 0);
    const int elevations = static_cast<int>(std::floor(90 / grid.elevationStep + 1e-9));
    const int azimuths = static_cast<int>(std::ceil(360 / grid.azimuthStep - 1e-9));
    for (int k = 1; k <= grid.energies; ++k) {
        for (int e = 0; e <= elevations; ++e) {
            for (int i = 0; i < azimuths; ++i)
                fly(k * grid.energyStep, 90 - e * grid.elevationStep, -180 + i * grid.azimuthStep);
        }
    }
    return ions;
}

class RecordWriter {
public:
    RecordWriter(platform::AtomicFile& out, const Setup& setup) : out_(out), setup_(setup) {}

    void line(const std::string& text) {
        out_.write(text);
        out_.write(setup_.crlf ? "\r\n" : "\n");
    }

    void record(std::int64_t id, int event, double time, double mass, const double* position, double azimuth,
                double elevation, const double* velocity, double energy) {
        const double numbers[14] = {static_cast<double>(id),
                                    static_cast<double>(event),
                                    time,
                                    mass,
                                    1,
                                    position[0],
                                    position[1],
                                    position[2],
                                    azimuth,
                                    elevation,
                                    velocity[0],
                                    velocity[1],
                                    velocity[2],
                                    energy};
        std::string text;
        for (int i = 0; i < 14; ++i) {
            if (i > 0) text += ',';
            if (setup_.quotes) text += '"';
            char buffer[40];
            const auto end =
                std::to_chars(buffer, buffer + sizeof buffer, numbers[i], std::chars_format::general, setup_.digits)
                    .ptr;
            text.append(buffer, end);
            if (setup_.quotes) text += '"';
        }
        line(text);
    }

private:
    platform::AtomicFile& out_;
    const Setup& setup_;
};

// Writes the recording of the given flights (those of flights(), possibly cut
// short) and returns what it holds. The file is replaced whole or not at all
// (platform::FileWriteError).
inline Recording write(const std::filesystem::path& path, std::vector<ExpectedIon> ions, const Setup& setup) {
    Recording recording;
    recording.ions = std::move(ions);
    recording.acceleration = accelerationOf(setup);
    recording.zeroEnergyTime = std::sqrt(2 * setup.length / recording.acceleration);
    platform::AtomicFile out(path);
    RecordWriter w(out, setup);
    const std::string q = setup.quotes ? "\"" : "";
    w.line(q + "Fly2 data recording of analytic flights" + q);
    w.line(q + "Number of Ions to Fly = " + std::to_string(recording.ions.size()) + q);
    w.line(
        "\"Ion "
        "N\",\"Events\",\"TOF\",\"Mass\",\"Charge\",\"X\",\"Y\",\"Z\",\"Azm\",\"Elv\",\"Vx\",\"Vy\",\"Vz\",\"KE\"");
    const double origin[3] = {0, 0, 0};
    for (const ExpectedIon& ion : recording.ions) {
        w.record(ion.id, 1, 0, setup.mass, origin, ion.azimuth, ion.elevation, ion.velocity, ion.energy);
        if (ion.crossingTime) {
            const double at[3] = {*setup.xPlane, ion.crossingPoint[0], ion.crossingPoint[1]};
            const double t = *ion.crossingTime;
            const double v[3] = {ion.velocity[0] + recording.acceleration * t, ion.velocity[1], ion.velocity[2]};
            const double energy =
                setup.mass * (v[0] * v[0] + v[1] * v[1] + v[2] * v[2]) / (kSpeedPerRootEnergy * kSpeedPerRootEnergy);
            w.record(ion.id, 1024, t, setup.mass, at, ion.azimuth, ion.elevation, v, energy);
        }
        w.record(ion.id, ion.stopped ? 16 : 4, ion.time, setup.mass, ion.impact, ion.azimuth, ion.elevation,
                 ion.impactVelocity, ion.impactEnergy);
    }
    out.commit();
    recording.bytes = out.size();
    return recording;
}

// Writes the recording of a grid's flights and returns what it holds.
inline Recording write(const std::filesystem::path& path, const Grid& grid, const Setup& setup) {
    return write(path, flights(grid, setup), setup);
}

}  // namespace fly2gen
