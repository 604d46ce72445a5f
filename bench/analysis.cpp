// The analysis of a simulation of 1,000,000 ions: launch directions against a
// tilted target (with the launch speeds), Jacobians (with the exchange that puts
// the zero-energy ions first), hits on the sensor, the zero-energy time of flight
// and Maxwell-Boltzmann weights; against the same steps written as numpy array
// operations over the same columns (Debian's python3, best of several runs).
#include <benchmark/benchmark.h>


#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "app/analysis/SimulationAnalysis.h"
#include "app/common/Log.h"
#include "app/common/PreferenceManager.h"
#include "bench/AppBenchMain.h"
#include "bench/StraightFlights.h"

namespace {

using namespace corvelian;

// The grid in makeIons has 55 × 200 × 91 = 1,001,000 points, so a million ions cover all of it
// except the last 1,000 directions and energies at elevation 90°.
constexpr std::size_t kCount = 1'000'000;
// The grid, the simulation parameters and the numpy program must agree on this step. The Python
// text holds its own literal 0.2, as it does for the 1° and 1.8° angle steps, so a change here has
// to be repeated there or the two sides bin different energies.
constexpr float kEnergyStep = 0.2f;
// Has to stay a unit vector (0.36 + 0.64 = 1), because makeIons reads the cosine and sine of the
// tilt directly from its components. It must not lie along x either: the rotation axis is divided
// by hypot(n1, n2), which would then be 0.
const std::vector<float> kNormal{0, 0.6f, 0.8f};
// An ion launched at elevation el meets the sensor plane kDistance / tan(el) from the axis. At 82°
// that is 14.1 mm, inside the radius, and at 81° it is 15.8 mm, outside, so only the steepest
// launches can hit.
constexpr float kDistance = 100, kRadius = 15;

// Straight flights from a target at the origin facing kNormal to a sensor
// kDistance away: elevations 0..90° by 1°, azimuths by 1.8°, energies 0..10.8 eV
// by 0.2 (innermost, so the zero-energy ions lie spread over the array).
IonArray makeIons() {
    const double n[3] = {kNormal[0], kNormal[1], kNormal[2]};
    // The rotation taking (1, 0, 0) onto n: about (0, −n2, n1).
    const double s = std::hypot(n[1], n[2]), k[3] = {0, -n[2] / s, n[1] / s}, c = n[0];
    benchsupport::StraightFlights flights;
    for (std::size_t i = 0; i < kCount; ++i) {
        // The three indices are nested: energy changes with every ion, azimuth every 55 and
        // elevation every 11,000. Ion 11,055 therefore has energy 0, the second azimuth (-178.2°)
        // and elevation 1°.
        const double energy = kEnergyStep * double(i % 55);
        const double az = (double(i / 55 % 200) * 1.8 - 180) * M_PI / 180;
        const double el = double(i / 11000 % 91) * M_PI / 180;
        const double speed = std::sqrt(energy) * 1.389;  // mm/µs for 100 u
        // The direction in the target's own frame, where x is the normal: elevation 90° gives (1,
        // 0, 0) and elevation 0° lies in the target plane.
        const double f[3] = {std::sin(el), std::cos(el) * std::sin(az), std::cos(el) * std::cos(az)};
        // Together with `dot` these are the terms of Rodrigues' rotation formula, v = f·c + (k ×
        // f)·s + k·(k·f)·(1 − c). For the present normal c = 0, s = 1 and k = (0, −0.8, 0.6),
        // which takes (1, 0, 0) to (0, 0.6, 0.8).
        const double cross[3] = {k[1] * f[2] - k[2] * f[1], k[2] * f[0] - k[0] * f[2], k[0] * f[1] - k[1] * f[0]};
        const double dot = k[0] * f[0] + k[1] * f[1] + k[2] * f[2];
        double v[3];
        for (int j = 0; j < 3; ++j)
            v[j] = speed * (f[j] * c + cross[j] * s + k[j] * dot * (1 - c));
        // The rotation takes x onto the normal, so the component along the normal can be read
        // before rotating. It alone sets the flight time: 1 eV at 90° gives 100 / 1.389, about 72
        // µs.
        const double along = speed * f[0];
        // Ions with zero energy or elevation 0° never approach the sensor. The threshold keeps
        // them out of the division below; they are stored with time 0, at the origin, as flights
        // cut by the time limit.
        const bool arrives = along > 1e-9;
        flights.add(energy, az, el, v, arrives ? kDistance / along : 0, arrives);
    }
    return flights.take();
}

// Built on the first call and shared from then on by the benchmark, its repetitions and the numpy
// export, so both sides work on identical input.
const IonArray& ions() {
    static const IonArray all = makeIons();
    return all;
}

DiskElectrode target() {
    return DiskElectrode(ElectrodeType::solid, {0, 0, 0}, kNormal, 15);
}
// Faces back towards the target, so arriving ions move against its normal. The numpy hit test
// relies on this sign: it accepts an ion only when velocity · normal is negative.
DiskElectrode sensor() {
    return DiskElectrode(ElectrodeType::solid, {kDistance * kNormal[0], kDistance * kNormal[1], kDistance * kNormal[2]},
                         {-kNormal[0], -kNormal[1], -kNormal[2]}, kRadius);
}

// Every iteration needs a new simulation, since the analysis writes its results into the one it is
// given and reorders the ions. The mass and the steps must describe the grid of makeIons: 100 u is
// the mass behind its speed factor.
std::shared_ptr<Simulation> freshSimulation() {
    SimulationParameters p;
    p.mass = 100;
    p.energyStep = kEnergyStep;
    p.azimuthStep = 1.8f;
    p.elevationStep = 1;
    p.userTofRange = {0, 6.39f};
    p.userTauRange = {0.9f, 1.1f};
    std::vector<std::size_t> all(kCount);
    // Selecting every index in ascending order yields the whole set in its original order.
    std::iota(all.begin(), all.end(), std::size_t(0));
    return std::make_shared<Simulation>(p, ions().selecting(all));  // columns of its own
}

// The numpy program: the same five steps over the same columns.
constexpr const char* kNumpyProgram = R"PY(
import sys, timeit
import numpy as np
np.seterr(all='ignore')
f = np.float32
folder = sys.argv[1]
def col(name, t=np.float32): return np.fromfile(folder + '/' + name, dtype=t)
vx, vy, vz, energy, az0, el0, tof = (col(n) for n in ['vx', 'vy', 'vz', 'energy', 'azimuth', 'elevation', 'tof'])
px, py, pz, ix, iy, iz = (col(n) for n in ['px', 'py', 'pz', 'ix', 'iy', 'iz'])
eol = col('eol', np.uint8)
ident = np.arange(len(vx), dtype=np.int64)
q = [f(x) for x in sys.argv[2].split(',')]
tn, sn, sl, sr = np.array(q[4:7], f), np.array(q[7:10], f), np.array(q[10:13], f), q[13]
step, dT, dP = f(0.2), f(1) * f(0.017453292), f(1.8) * f(0.017453292)

def rnd(x):  # half away from zero
    return np.copysign(np.floor(np.abs(x) + f(0.5)), x)

def run():
    x, y, z, w = q[0], q[1], q[2], q[3]
    speed = np.sqrt(vx * vx + vy * vy + vz * vz)
    m = [[w*w + x*x - f(0.5), x*y + w*z, x*z - w*y], [x*y - w*z, w*w + y*y - f(0.5), y*z + w*x],
         [x*z + w*y, y*z - w*x, w*w + z*z - f(0.5)]]
    w0, w1, w2 = (f(2) * (r[0] * vx + r[1] * vy + r[2] * vz) for r in m)
    with np.errstate(invalid='ignore', divide='ignore'):
        c = np.clip(w0 / speed, f(-1), f(1))
        e = rnd((f(1.5707963) - np.arccos(c)) * f(57.295784) * f(10))
        elev = np.where(e == 1800, f(-3.1415925), e / f(10) * f(0.017453292))
        r = np.sqrt(w1 * w1 + w2 * w2)
        a = rnd(np.arctan2(w1 / r, w2 / r) * f(57.295784) * f(10))
        azim = np.where(r > 0, np.where(a == 1800, f(-3.1415925), a / f(10) * f(0.017453292)), f(0))
    positive = energy > 0
    zero = energy == 0
    elevation = np.where(positive, elev, np.where(zero, f(1.5707964), el0))
    azimuth = np.where(positive, azim, np.where(zero, f(0), az0))
    # Jacobians: the ions without energy first, then every column in that order.
    order = np.concatenate([np.flatnonzero(~positive), np.flatnonzero(positive)])
    cols = [c_[order] for c_ in (ident, vx, vy, vz, speed, energy, azimuth, elevation, tof, px, py, pz, ix, iy, iz, eol)]
    _, _, _, _, speed, en, azimuth, elevation, t, ppx, ppy, ppz, vvx, vvy, vvz, ee = cols
    h = np.sin(dT * f(0.5)); qq = np.sin(dT * f(0.25)); cap = ((qq * qq) * f(4)) * f(3.1415925)
    pos = en > 0
    jac = np.where(np.abs(rnd(elevation * f(57.295784))) == 90, cap, (dP * f(2)) * (np.sin(f(1.5707963) - elevation) * h))
    jacobian = np.where(pos, jac / f(12.56637), f(1))
    k = rnd(en / step).astype(np.int64)
    sums = np.bincount(k - k.min(), weights=np.ones(len(k), f))
    # Hits on the sensor, sites on its plane and the target's.
    d = vvx * sn[0] + vvy * sn[1] + vvz * sn[2]
    with np.errstate(invalid='ignore', divide='ignore'):
        tt = ((sl[0] - ppx) * sn[0] + (sl[1] - ppy) * sn[1] + (sl[2] - ppz) * sn[2]) / d
    s2 = (tt * vvx) ** 2 + (tt * vvy) ** 2 + (tt * vvz) ** 2
    qx, qy, qz = ppx + tt * vvx - sl[0], ppy + tt * vvy - sl[1], ppz + tt * vvz - sl[2]
    electrode = ee == 1
    hit = electrode & (d < 0) & ~(s2 > f(0.0225)) & (qx * qx + qy * qy + qz * qz <= sr * sr)
    plane = electrode & (d < 0) & (s2 < f(0.0225))
    dt = vvx * tn[0] + vvy * tn[1] + vvz * tn[2]
    with np.errstate(invalid='ignore', divide='ignore'):
        t2 = ((f(0) - ppx) * tn[0] + (f(0) - ppy) * tn[1] + (f(0) - ppz) * tn[2]) / dt
    on_target = electrode & (dt < 0) & (((t2 * vvx) ** 2 + (t2 * vvy) ** 2 + (t2 * vvz) ** 2) < f(0.0225))
    site = np.select([~electrode, hit, plane, on_target], [6, 1, 2, 3], 0).astype(np.uint8)
    share = np.round(np.count_nonzero(hit) / len(hit) * 100)
    # Zero-energy time of flight.
    i = np.argmin(np.where(hit, en, np.inf))
    t0 = t[i] if hit[i] else f(0)
    # Maxwell-Boltzmann weights of the energy bins (T = 1 eV).
    kmin = k.min()
    xb = (np.arange(kmin, k.max() + 1) * step).astype(f) / f(1)
    table = np.sqrt(xb) * np.exp(f(-1.5) * xb)
    dn = table[k - kmin]
    weight = dn * jacobian
    dr = dn * vvx
    return t0, weight, dr, site, sums, share

print(min(timeit.repeat(run, number=1, repeat=int(sys.argv[3]))))
)PY";

// Runs the numpy program at most once per process. In `cached`, -2 means not run yet and -1 means
// run without a usable result; the test for > -2 keeps a failed attempt from being repeated at
// each repetition.
double numpySeconds() {
    static double cached = -2;
    if (cached > -2) return cached;
    // The process id keeps two benchmark runs at the same time from sharing a folder.
    const auto folder =
        std::filesystem::temp_directory_path() / ("corvelian-bench-analysis-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const IonColumns& c = ions().columns();
    // Dumps the elements as they lie in memory, with no header. The Python side reads them back
    // with np.fromfile, so the element type of each column has to match the dtype there: float32
    // for all but `eol`, which is uint8.
    auto write = [&](const char* name, const auto& values) {
        std::ofstream out(folder / name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(values.data()),
                  static_cast<std::streamsize>(values.size() * sizeof(values[0])));
    };
    // The file names are the contract with the `col(...)` calls in the program: v is the launch
    // velocity, p the impact position and i the impact velocity.
    write("vx", c.launchVelocity.component[0]), write("vy", c.launchVelocity.component[1]);
    write("vz", c.launchVelocity.component[2]), write("energy", c.launchEnergy), write("azimuth", c.azimuth);
    write("elevation", c.elevation), write("tof", c.timeOfFlight);
    write("px", c.impactPosition.component[0]), write("py", c.impactPosition.component[1]);
    write("pz", c.impactPosition.component[2]), write("ix", c.impactVelocity.component[0]);
    write("iy", c.impactVelocity.component[1]), write("iz", c.impactVelocity.component[2]);
    write("eol", c.endOfLife);
    {
        // The inner scope closes the stream, which flushes the program to disk before the
        // interpreter is started.
        std::ofstream program(folder / "analysis.py");
        program << kNumpyProgram;
    }
    const DiskElectrode t = target();
    const auto& quaternion = t.transform();
    const DiskElectrode s = sensor();
    std::string numbers;
    // The order is fixed by the slices of `q` in the program: 0–3 quaternion, 4–6 target normal,
    // 7–9 sensor normal, 10–12 sensor position, 13 radius. Each number is written with six
    // decimals.
    for (float v :
         {quaternion.q0, quaternion.q1, quaternion.q2, quaternion.q3, kNormal[0], kNormal[1], kNormal[2],
          s.direction[0], s.direction[1], s.direction[2], s.location[0], s.location[1], s.location[2], s.radius})
        numbers += (numbers.empty() ? "" : ",") + std::to_string(v);
    // The last argument is the number of timed repeats; the program prints the shortest of these
    // 7.
    const std::string command =
        "/usr/bin/python3 " + (folder / "analysis.py").string() + " " + folder.string() + " " + numbers + " 7";
    // Set before the start, so that a pipe that can't be opened already counts as a failure.
    cached = -1;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        // An interpreter without numpy prints no number on standard output, so the scan fails and
        // the result stays -1. The pclose that follows waits for the child, and only then may the
        // folder be deleted.
        if (std::fscanf(pipe, "%lf", &cached) != 1) cached = -1;
        ::pclose(pipe);
    }
    std::filesystem::remove_all(folder);
    return cached;
}

void BM_AnalysisOfAMillionIons(benchmark::State& state) {
    logging::setLogSink([](const logging::LogEntry&) {});  // the lines are made, not printed
    // Builds the shared ions before the loop, so that the first iteration doesn't pay for them.
    ions();
    for (auto _ : state) {
        state.PauseTiming();
        auto simulation = freshSimulation();
        state.ResumeTiming();
        // The order matters, as the numpy version shows: the Jacobians use the elevations found
        // from the directions, the zero-energy time of flight is taken from the hit of lowest
        // energy, and the weights multiply in the Jacobians.
        computeIonDirections(*simulation, target());
        computeJacobians(*simulation);
        identifyHits(*simulation, sensor(), target());
        benchmark::DoNotOptimize(computeZeroEnergyTOF(*simulation));
        updateWeights(*simulation, EnergyDistribution::maxwellBoltzman(1));
        // Freeing a million ions' columns is kept out of the time. The timer has to be running
        // again at the end of the body, because the benchmark loop stops it itself after the last
        // iteration.
        state.PauseTiming();
        simulation.reset();
        state.ResumeTiming();
    }
    logging::setLogSink({});
    // Runs after the measured loop, so the interpreter doesn't compete with it for the processor.
    const double numpy = numpySeconds();
    // Without a numpy result both counters are left out. The inverted rate below is elapsed time /
    // (numpy × iterations): 5 iterations in 1.0 s against 0.5 s for numpy give 1.0 / 2.5 = 0.4.
    if (numpy > 0) {
        state.counters["numpy_ms"] = numpy * 1e3;
        // Our time per run divided by numpy's: below 1 is faster than numpy (0.33 is 3×).
        state.counters["ratio_vs_numpy"] = benchmark::Counter(
            numpy * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    }
}
// The steps run on several threads: the wall-clock time counts.
BENCHMARK(BM_AnalysisOfAMillionIons)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return benchsupport::runAppBenchmarks(argc, argv); }
