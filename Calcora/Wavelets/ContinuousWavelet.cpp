/*
 * Computes a wavelet transform with one forward FFT and one inverse FFT per scale. The signal
 * loses its mean, is zero-filled to n values and becomes a full complex spectrum; each scale
 * multiplies that spectrum by a freshly built daughter and transforms the product back. Both plans
 * are bound to buffers allocated once per call, so a buffer has to be filled before its plan is
 * executed. Calls share nothing but the planner mutex, which guards the making and destroying of
 * plans.
 */
#include "Calcora/Wavelets/ContinuousWavelet.h"

#include <fftw3.h>

#include <cmath>
#include <complex>
#include <limits>
#include <memory>
#include <mutex>
#include <numbers>

#include "Calcora/Filter/FFT.h"

namespace calcora {

namespace {

constexpr double kInverseFourthRootOfPi = 0.7511255444649425;
// Daughter values whose exponent is at or below this are zero.
constexpr double kSmallestExponent = -100.0;

// FFTW's planner is not thread-safe; executing a plan is.
std::mutex& plannerMutex() {
    // A function-local static is built on first use, and the language makes that initialisation
    // thread-safe.
    static std::mutex mutex;
    return mutex;
}

// Memory from fftw_malloc has to go back through fftw_free, so the default deleter would be wrong
// here.
struct FftwFree {
    void operator()(void* p) const { fftw_free(p); }
};
template <class T>
using FftwBuffer = std::unique_ptr<T[], FftwFree>;

// The elements are left uninitialised, so each buffer must be written before it is read.
template <class T>
FftwBuffer<T> fftwBuffer(std::size_t count) {
    return FftwBuffer<T>(static_cast<T*>(fftw_malloc(sizeof(T) * count)));
}

// Owns one FFTW plan. The destructor takes the planner mutex, which is not recursive, so
// destroying a Plan while holding that mutex would deadlock. Copying is deleted because two owners
// would destroy the same plan twice.
class Plan {
public:
    explicit Plan(fftw_plan plan) : plan_(plan) {}
    ~Plan() {
        std::lock_guard lock(plannerMutex());
        fftw_destroy_plan(plan_);
    }
    Plan(const Plan&) = delete;
    Plan& operator=(const Plan&) = delete;
    void execute() const { fftw_execute(plan_); }

private:
    fftw_plan plan_;
};

// k_0 = 0, k_m = m·2π/(n·dt) up to n/2, then the negative wavenumbers.
std::vector<double> wavenumbers(std::size_t n, double dt) {
    // For n = 8 the multiples of step are 0, 1, 2, 3, 4, -3, -2, -1; for n = 5 they are 0, 1, 2,
    // -2, -1.
    std::vector<double> k(n, 0.0);
    const double step = 2.0 * std::numbers::pi / (static_cast<double>(n) * dt);
    for (std::size_t m = 1; m <= n / 2; ++m)
        k[m] = static_cast<double>(m) * step;
    for (std::size_t p = n / 2 + 1; p < n; ++p)
        k[p] = -static_cast<double>(n - p) * step;
    return k;
}

}  // namespace

std::optional<WaveletType> continuousWaveletTypeFromRawValue(std::int64_t raw) {
    if (raw < 1 || raw > 3) return std::nullopt;
    return static_cast<WaveletType>(raw);
}

DaughterWavelet morletBasis(double scale, int k0, const std::vector<double>& k) {
    DaughterWavelet out;
    // Squared in 64 bits, so a large k0 does not overflow int.
    const auto k0Squared = static_cast<std::int64_t>(k0) * k0;
    // Set before the length check, so the factor is valid even when the parts stay empty. For k0 =
    // 6 it is about 1.033.
    out.fourierFactor = 4.0 * std::numbers::pi / (k0 + std::sqrt(static_cast<double>(k0Squared) + 2.0));
    const std::size_t n = k.size();
    if (n < 2) return out;
    out.real.assign(n, 0.0);
    out.imag.assign(n, 0.0);
    // With k[1] = 2π/(n·dt) the root equals sqrt(2π·scale/dt), so padding does not change the
    // normalisation.
    const double norm = std::sqrt(scale * k[1] * static_cast<double>(n)) * kInverseFourthRootOfPi;
    for (std::size_t i = 0; i < n; ++i) {
        if (!(k[i] > 0)) continue;
        const double d = scale * k[i] - k0;
        const double e = -(d * d) / 2.0;
        if (e > kSmallestExponent) out.real[i] = std::exp(e) * norm;
    }
    return out;
}

DaughterWavelet gaussianDerivativeBasis(double scale, int m, const std::vector<double>& k) {
    DaughterWavelet out;
    out.fourierFactor = 2.0 * std::numbers::pi * std::sqrt(2.0 / (2.0 * m + 1.0));
    const std::size_t n = k.size();
    if (n < 2) return out;
    out.real.assign(n, 0.0);
    out.imag.assign(n, 0.0);
    // Together with the leading minus of norm this gives -(i^m): order 2 comes out positive, order
    // 4 negative.
    const double sign = (m / 2) % 2 == 0 ? 1.0 : -1.0;  // (−1)^⌊m/2⌋
    const double norm = -std::sqrt(scale * k[1] * static_cast<double>(n)) *
                        std::sqrt(1.0 / std::tgamma(static_cast<double>(m) + 0.5)) * sign;
    // The factor i^m: real for even orders, imaginary for odd ones.
    std::vector<double>& part = m % 2 == 0 ? out.real : out.imag;
    for (std::size_t i = 0; i < n; ++i) {
        const double sk = scale * k[i];
        const double e = -(sk * sk) / 2.0;
        // Negative wavenumbers contribute too, and for odd m the power carries their sign.
        if (e > kSmallestExponent) part[i] = norm * std::pow(sk, m) * std::exp(e);
    }
    return out;
}

WaveletTransform continuousWaveletTransform(const std::vector<double>& signal, WaveletType mother,
                                            std::optional<int> parameter, std::optional<double> s0, double dt,
                                            double dj, std::optional<std::int64_t> J1, bool padding) {
    const std::size_t length = signal.size();
    if (length < 2) return {};
    const std::size_t n =
        padding ? length + static_cast<std::size_t>(FFT::zeroPaddingCount(static_cast<std::int64_t>(length))) : length;

    const int p = parameter.value_or(defaultParameter(mother));
    const double smallest = s0.value_or(2.0 * dt);
    std::int64_t largest;
    if (J1) {
        largest = *J1;
    } else {
        const double derived = std::log2(static_cast<double>(n) * dt / smallest) / dj;
        // Checked before the cast, since converting a non-finite or out-of-range double to an
        // integer is undefined. With n = 1024, dt = 1, smallest = 2 and dj = 0.25, derived is 9 /
        // 0.25 = 36, which gives 37 scales.
        if (!std::isfinite(derived) || std::fabs(derived) > 1e9) return {};
        largest = static_cast<std::int64_t>(derived);
    }
    // FFTW takes its size as an int, so longer input is turned away before anything is allocated.
    if (largest < 0 || n > static_cast<std::size_t>(std::numeric_limits<int>::max())) return {};

    // The spectrum of the padded signal with its mean removed, over n.
    double mean = 0;
    for (double v : signal)
        mean += v;
    mean /= static_cast<double>(length);
    auto real = fftwBuffer<double>(n);
    auto half = fftwBuffer<fftw_complex>(n / 2 + 1);
    auto product = fftwBuffer<fftw_complex>(n);
    auto back = fftwBuffer<fftw_complex>(n);
    // Declared after the buffers, so the plans are destroyed before the memory they point to. Both
    // start null, so the assignments under the lock destroy no plan.
    std::unique_ptr<Plan> forward, inverse;
    {
        std::lock_guard lock(plannerMutex());
        const int size = static_cast<int>(n);
        forward = std::make_unique<Plan>(fftw_plan_dft_r2c_1d(size, real.get(), half.get(), FFTW_ESTIMATE));
        inverse =
            std::make_unique<Plan>(fftw_plan_dft_1d(size, product.get(), back.get(), FFTW_BACKWARD, FFTW_ESTIMATE));
    }
    // The mean was taken over the real samples alone, so the zeros of the padding lie at the
    // signal's own average level.
    for (std::size_t i = 0; i < n; ++i)
        real[i] = i < length ? signal[i] - mean : 0.0;
    forward->execute();
    std::vector<std::complex<double>> spectrum(n);
    // FFTW leaves both directions unscaled; dividing by n once here makes up for the whole round
    // trip.
    const double scaleBack = 1.0 / static_cast<double>(n);
    for (std::size_t m = 0; m <= n / 2; ++m)
        spectrum[m] = std::complex<double>(half[m][0] * scaleBack, half[m][1] * scaleBack);
    // A real signal has a conjugate-symmetric spectrum, and the forward plan delivers just its
    // first half. For n = 8, element 5 is the conjugate of element 3.
    for (std::size_t m = n / 2 + 1; m < n; ++m)
        spectrum[m] = std::conj(spectrum[n - m]);

    const std::vector<double> k = wavenumbers(n, dt);
    WaveletTransform out;
    const auto count = static_cast<std::size_t>(largest) + 1;
    out.scales.reserve(count);
    out.periods.reserve(count);
    out.coefficients.reserve(count);
    for (std::size_t j = 0; j < count; ++j) {
        const double s = smallest * std::pow(2.0, static_cast<double>(j) * dj);
        const DaughterWavelet daughter =
            mother == WaveletType::morlet ? morletBasis(s, p, k) : gaussianDerivativeBasis(s, p, k);
        out.scales.push_back(s);
        out.periods.push_back(s * daughter.fourierFactor);
        for (std::size_t i = 0; i < n; ++i) {
            const double a = spectrum[i].real(), b = spectrum[i].imag();
            const double c = daughter.real[i], d = daughter.imag[i];
            // The whole product is rewritten for each scale, because the inverse plan reads this
            // same buffer every time.
            product[i][0] = a * c - b * d;
            product[i][1] = a * d + b * c;
        }
        inverse->execute();
        Complex w;
        w.realp.resize(length);
        w.imagp.resize(length);
        // Stops at the signal's length, which drops the padded tail.
        for (std::size_t t = 0; t < length; ++t) {
            w.realp[t] = back[t][0];
            w.imagp[t] = back[t][1];
        }
        out.coefficients.push_back(std::move(w));
    }
    return out;
}

}  // namespace calcora
