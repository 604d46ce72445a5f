/*
 * Builds orthonormal wavelet filters from stored tables, runs the periodic dyadic wavelet
 * transform in both directions and thresholds the coefficients in between. The three steps share
 * one layout for a length of 2^J: the first 2^L values are the coarse part, and the details of
 * level j fill positions 2^j up to 2^(j+1) - 1. The filter and coarsest level used going forward
 * therefore have to be used again for the inverse, and the thresholding needs the same level.
 * Input whose length is not a power of two comes back unchanged from all three. The work is done
 * in single precision.
 */
#include "Calcora/Wavelets/WaveLab.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <span>
#include <string>

#include "Calcora/ArrayStatistics.h"
#include "Calcora/Filter/FFT.h"
#include "Calcora/Log.h"

namespace calcora {

namespace {

// The published orthonormal filter tables (WaveLab's filter maker), in the
// order they are used. The Symmlets are stored with a sum of squares of 2 and
// the Battle filters as half-filters from the centre tap on; every filter is
// normalised when it is made.
constexpr float kBeylkin[] = {0.099305765374f,  0.424215360813f,  0.699825214057f,  0.449718251149f,  -0.110927598348f,
                              -0.264497231446f, 0.026900308804f,  0.155538731877f,  -0.017520746267f, -0.088543630623f,
                              0.019679866044f,  0.042916387274f,  -0.017460408696f, -0.014365807969f, 0.010040411845f,
                              0.001484234782f,  -0.002736031626f, 0.000640485329f};
// Coiflets have six taps per unit of their parameter: 6, 12, 18, 24 and 30 for 1 to 5.
constexpr float kCoiflet1[] = {0.038580777748f, -0.126969125396f, -0.077161555496f,
                               0.607491641386f, 0.745687558934f,  0.226584265197f};
constexpr float kCoiflet2[] = {0.016387336463f, -0.041464936782f, -0.067372554722f, 0.386110066823f,
                               0.812723635450f, 0.417005184424f,  -0.076488599078f, -0.059434418646f,
                               0.023680171947f, 0.005611434819f,  -0.001823208871f, -0.000720549445f};
constexpr float kCoiflet3[] = {-0.003793512864f, 0.007782596426f,  0.023452696142f,  -0.065771911281f, -0.061123390003f,
                               0.405176902410f,  0.793777222626f,  0.428483476378f,  -0.071799821619f, -0.082301927106f,
                               0.034555027573f,  0.015880544864f,  -0.009007976137f, -0.002574517688f, 0.001117518771f,
                               0.000466216960f,  -0.000070983303f, -0.000034599773f};
constexpr float kCoiflet4[] = {0.000892313668f,  -0.001629492013f, -0.007346166328f, 0.016068943964f,  0.026682300156f,
                               -0.081266699680f, -0.056077313316f, 0.415308407030f,  0.782238930920f,  0.434386056491f,
                               -0.066627474263f, -0.096220442034f, 0.039334427123f,  0.025082261845f,  -0.015211731527f,
                               -0.005658286686f, 0.003751436157f,  0.001266561929f,  -0.000589020757f, -0.000259974552f,
                               0.000062339034f,  0.000031229876f,  -0.000003259680f, -0.000001784985f};
constexpr float kCoiflet5[] = {
    -0.000212080863f, 0.000358589677f,  0.002178236305f,  -0.004159358782f, -0.010131117538f, 0.023408156762f,
    0.028168029062f,  -0.091920010549f, -0.052043163216f, 0.421566206729f,  0.774289603740f,  0.437991626228f,
    -0.062035963906f, -0.105574208706f, 0.041289208741f,  0.032683574283f,  -0.019761779012f, -0.009164231153f,
    0.006764185419f,  0.002433373209f,  -0.001662863769f, -0.000638131296f, 0.000302259520f,  0.000140541149f,
    -0.000041340484f, -0.000021315014f, 0.000003734597f,  0.000002063806f,  -0.000000167408f, -0.000000095158f};
// The number in a Daubechies name is its tap count, while for the Symmlets below it is half of it:
// kDaubechies8 and kSymmlet4 both have 8 taps.
constexpr float kDaubechies4[] = {0.482962913145f, 0.836516303738f, 0.224143868042f, -0.129409522551f};
constexpr float kDaubechies6[] = {0.332670552950f,  0.806891509311f,  0.459877502118f,
                                  -0.135011020010f, -0.085441273882f, 0.035226291882f};
constexpr float kDaubechies8[] = {0.230377813309f,  0.714846570553f, 0.630880767930f, -0.027983769417f,
                                  -0.187034811719f, 0.030841381836f, 0.032883011667f, -0.010597401785f};
constexpr float kDaubechies10[] = {0.160102397974f,  0.603829269797f,  0.724308528438f, 0.138428145901f,
                                   -0.242294887066f, -0.032244869585f, 0.077571493840f, -0.006241490213f,
                                   -0.012580751999f, 0.003335725285f};
constexpr float kDaubechies12[] = {0.111540743350f,  0.494623890398f,  0.751133908021f, 0.315250351709f,
                                   -0.226264693965f, -0.129766867567f, 0.097501605587f, 0.027522865530f,
                                   -0.031582039317f, 0.000553842201f,  0.004777257511f, -0.001077301085f};
constexpr float kDaubechies14[] = {0.077852054085f,  0.396539319482f,  0.729132090846f, 0.469782287405f,
                                   -0.143906003929f, -0.224036184994f, 0.071309219267f, 0.080612609151f,
                                   -0.038029936935f, -0.016574541631f, 0.012550998556f, 0.000429577973f,
                                   -0.001801640704f, 0.000353713800f};
constexpr float kDaubechies16[] = {0.054415842243f,  0.312871590914f,  0.675630736297f, 0.585354683654f,
                                   -0.015829105256f, -0.284015542962f, 0.000472484574f, 0.128747426620f,
                                   -0.017369301002f, -0.044088253931f, 0.013981027917f, 0.008746094047f,
                                   -0.004870352993f, -0.000391740373f, 0.000675449406f, -0.000117476784f};
constexpr float kDaubechies18[] = {
    0.038077947364f,  0.243834674613f,  0.604823123690f, 0.657288078051f,  0.133197385825f,  -0.293273783279f,
    -0.096840783223f, 0.148540749338f,  0.030725681479f, -0.067632829061f, 0.000250947115f,  0.022361662124f,
    -0.004723204758f, -0.004281503682f, 0.001847646883f, 0.000230385764f,  -0.000251963189f, 0.000039347320f};
constexpr float kDaubechies20[] = {0.026670057901f,  0.188176800078f,  0.527201188932f,  0.688459039454f,
                                   0.281172343661f,  -0.249846424327f, -0.195946274377f, 0.127369340336f,
                                   0.093057364604f,  -0.071394147166f, -0.029457536822f, 0.033212674059f,
                                   0.003606553567f,  -0.010733175483f, 0.001395351747f,  0.001992405295f,
                                   -0.000685856695f, -0.000116466855f, 0.000093588670f,  -0.000013264203f};
constexpr float kSymmlet4[] = {-0.107148901418f, -0.041910965125f, 0.703739068656f,  1.136658243408f,
                               0.421234534204f,  -0.140317624179f, -0.017824701442f, 0.045570345896f};
constexpr float kSymmlet5[] = {0.038654795955f, 0.041746864422f, -0.055344186117f, 0.281990696854f,  1.023052966894f,
                               0.896581648380f, 0.023478923136f, -0.247951362613f, -0.029842499869f, 0.027632152958f};
constexpr float kSymmlet6[] = {0.021784700327f,  0.004936612372f, -0.166863215412f, -0.068323121587f,
                               0.694457972958f,  1.113892783926f, 0.477904371333f,  -0.102724969862f,
                               -0.029783751299f, 0.063250562660f, 0.002499922093f,  -0.011031867509f};
constexpr float kSymmlet7[] = {0.003792658534f,  -0.001481225915f, -0.017870431651f, 0.043155452582f, 0.096014767936f,
                               -0.070078291222f, 0.024665659489f,  0.758162601964f,  1.085782709814f, 0.408183939725f,
                               -0.198056706807f, -0.152463871896f, 0.005671342686f,  0.014521394762f};
constexpr float kSymmlet8[] = {0.002672793393f, -0.000428394300f, -0.021145686528f, 0.005386388754f,
                               0.069490465911f, -0.038493521263f, -0.073462508761f, 0.515398670374f,
                               1.099106630537f, 0.680745347190f,  -0.086653615406f, -0.202648655286f,
                               0.010758611751f, 0.044823623042f,  -0.000766690896f, -0.004783458512f};
constexpr float kSymmlet9[] = {0.001512487309f,  -0.000669141509f, -0.014515578553f, 0.012528896242f, 0.087791251554f,
                               -0.025786445930f, -0.270893783503f, 0.049882830959f,  0.873048407349f, 1.015259790832f,
                               0.337658923602f,  -0.077172161097f, 0.000825140929f,  0.042744433602f, -0.016303351226f,
                               -0.018769396836f, 0.000876502539f,  0.001981193736f};
constexpr float kSymmlet10[] = {0.001089170447f,  0.000135245020f, -0.012220642630f, -0.002072363923f,
                                0.064950924579f,  0.016418869426f, -0.225558972234f, -0.100240215031f,
                                0.667071338154f,  1.088251530500f, 0.542813011213f,  -0.050256540092f,
                                -0.045240772218f, 0.070703567550f, 0.008152816799f,  -0.028786231926f,
                                -0.001137535314f, 0.006495728375f, 0.000080661204f,  -0.000649589896f};
constexpr float kVaidyanathan[] = {
    -0.000062906118f, 0.000343631905f,  -0.000453956620f, -0.000944897136f, 0.002843834547f,  0.000708137504f,
    -0.008839103409f, 0.003153847056f,  0.019687215010f,  -0.014853448005f, -0.035470398607f, 0.038742619293f,
    0.055892523691f,  -0.077709750902f, -0.083928884366f, 0.131971661417f,  0.135084227129f,  -0.194450471766f,
    -0.263494802488f, 0.201612161775f,  0.635601059872f,  0.572797793211f,  0.250184129505f,  0.045799334111f};
// The 12, 21 and 30 values stored for the Battle filters unfold to 23, 41 and 59 taps, so these
// are the filters of odd length.
constexpr float kBattle1[] = {0.578163f,    0.280931f,    -0.0488618f,  -0.0367309f,  0.012003f,     0.00706442f,
                              -0.00274588f, -0.00155701f, 0.000652922f, 0.000361781f, -0.000158601f, -0.0000867523f};
constexpr float kBattle3[] = {0.541736f,     0.30683f,      -0.035498f,    -0.0778079f,  0.0226846f,   0.0297468f,
                              -0.0121455f,   -0.0127154f,   0.00614143f,   0.00579932f,  -0.00307863f, -0.00274529f,
                              0.00154624f,   0.00133086f,   -0.000780468f, -0.00065562f, 0.000395946f, 0.000326749f,
                              -0.000201818f, -0.000164264f, 0.000103307f};
constexpr float kBattle5[] = {0.528374f,    0.312869f,    -0.0261771f,   -0.0914068f,   0.0208414f,    0.0433544f,
                              -0.0148537f,  -0.0229951f,  0.00990635f,   0.0128754f,    -0.00639886f,  -0.00746848f,
                              0.00407882f,  0.00444002f,  -0.00258816f,  -0.00268646f,  0.00164132f,   0.00164659f,
                              -0.00104207f, -0.00101912f, 0.000662836f,  0.000635563f,  -0.000422485f, -0.000398759f,
                              0.000269842f, 0.000251419f, -0.000172685f, -0.000159168f, 0.000110709f,  0.000101113f};

constexpr float kHaar[] = {0.70710678118654752f, 0.70710678118654752f};

// Picks the stored taps for a family and parameter. The returned span points at constants that
// live as long as the program, so it never dangles. The default labels serve the family's default
// parameter as well as unknown values, so they have to agree with defaultParameter: Coiflet 3,
// Daubechies 8, Symmlet 8 and Battle 3.
std::span<const float> table(WlWaveletType type, std::int64_t parameter) {
    switch (type) {
        case WlWaveletType::haar:
            return kHaar;
        case WlWaveletType::beylkin:
            return kBeylkin;
        case WlWaveletType::vaidyanathan:
            return kVaidyanathan;
        case WlWaveletType::coiflet:
            switch (parameter) {
                case 1:
                    return kCoiflet1;
                case 2:
                    return kCoiflet2;
                case 4:
                    return kCoiflet4;
                case 5:
                    return kCoiflet5;
                default:
                    return kCoiflet3;
            }
        case WlWaveletType::daubechies:
            switch (parameter) {
                case 4:
                    return kDaubechies4;
                case 6:
                    return kDaubechies6;
                case 10:
                    return kDaubechies10;
                case 12:
                    return kDaubechies12;
                case 14:
                    return kDaubechies14;
                case 16:
                    return kDaubechies16;
                case 18:
                    return kDaubechies18;
                case 20:
                    return kDaubechies20;
                default:
                    return kDaubechies8;
            }
        case WlWaveletType::symmlet:
            switch (parameter) {
                case 4:
                    return kSymmlet4;
                case 5:
                    return kSymmlet5;
                case 6:
                    return kSymmlet6;
                case 7:
                    return kSymmlet7;
                case 9:
                    return kSymmlet9;
                case 10:
                    return kSymmlet10;
                default:
                    return kSymmlet8;
            }
        case WlWaveletType::battle:
            switch (parameter) {
                case 1:
                    return kBattle1;
                case 5:
                    return kBattle5;
                default:
                    return kBattle3;
            }
    }
    return kHaar;
}

// Names the families that take a parameter, for the log message; the others give an empty string
// because their parameter is never checked.
const char* familyName(WlWaveletType type) {
    switch (type) {
        case WlWaveletType::coiflet:
            return "Coiflet";
        case WlWaveletType::daubechies:
            return "Daubechies";
        case WlWaveletType::symmlet:
            return "Symmlet";
        case WlWaveletType::battle:
            return "Battle";
        default:
            return "";
    }
}

// Each value for a parameterised family must also be listed in validParameters and match the
// default label in table. The 0 stands for families without a parameter.
std::int64_t defaultParameter(WlWaveletType type) {
    switch (type) {
        case WlWaveletType::coiflet:
            return 3;
        case WlWaveletType::daubechies:
        case WlWaveletType::symmlet:
            return 8;
        case WlWaveletType::battle:
            return 3;
        default:
            return 0;
    }
}

// Clearing the lowest set bit leaves 0 for a power of two: 8 & 7 is 0, while 6 & 5 is 4. Zero
// needs its own test because it would pass the bit test.
bool isPowerOfTwo(std::size_t n) {
    return n != 0 && (n & (n - 1)) == 0;
}

// Levels J of a power-of-two length and the coarsest level held within 0 ... J.
struct Levels {
    std::int64_t J;
    std::int64_t L;
};

// Counting trailing zeros equals the base-2 logarithm only for a power of two, so callers check
// the length first. For n = 1024, J is 10; a requested level of 12 is held at 10, which leaves no
// detail levels, and -3 becomes 0.
Levels levels(std::size_t n, std::int64_t coarsestLevel) {
    const auto J = static_cast<std::int64_t>(std::countr_zero(n));
    return {J, std::clamp<std::int64_t>(coarsestLevel, 0, J)};
}

// Output i of the periodic convolution, from the signal with its last p values
// in front (xp has p + n values): sum over m of f[m] * xp[p + i - m].
inline float convolutionAt(const std::vector<float>& xp, const std::vector<float>& f, std::size_t i) {
    // The index runs from p + i down to i + 1, so it stays inside xp for every i below n. With two
    // taps, output 0 is f[0] * x[0] + f[1] * x[n-1], which shows the wrap-around.
    const std::size_t p = f.size();
    float s = 0.0f;
    for (std::size_t m = 0; m < p; ++m)
        s += f[m] * xp[p + i - m];
    return s;
}

// Output i of the periodic reversed convolution, from the signal with its
// first p values behind it (xs has n + p values): the reversed filter runs
// causally, so the sum goes over f[p-1-j] * xs[i + p - 1 - j] for j = 0 ... p-1.
inline float reversedConvolutionAt(const std::vector<float>& xs, const std::vector<float>& f, std::size_t i) {
    // With m = p - 1 - j the sum is f[m] * xs[i + m], a correlation that looks forward in the
    // signal where convolutionAt looks back. That makes it the adjoint of the plain convolution,
    // which is what lets the inverse transform undo the forward one. The order of the terms
    // affects the rounding of the float sum.
    const std::size_t p = f.size();
    float s = 0.0f;
    for (std::size_t j = 0; j < p; ++j)
        s += f[p - 1 - j] * xs[i + p - 1 - j];
    return s;
}

// Needs a non-empty signal, since the index is taken modulo n. The filter may be longer than the
// signal, which happens at coarse levels: for n = 4 and p = 6 the prefix is x[2], x[3], x[0],
// x[1], x[2], x[3], so it still ends with the last value, right in front of x[0].
std::vector<float> withPrefix(const std::vector<float>& x, std::size_t p) {
    const std::size_t n = x.size();
    std::vector<float> xp(p + n);
    // Element i of the prefix is x[(i - p) mod n]: the last p values, wrapped as often as needed.
    for (std::size_t i = 0; i < p; ++i)
        xp[i] = x[(p * n - p + i) % n];
    std::copy(x.begin(), x.end(), xp.begin() + static_cast<std::ptrdiff_t>(p));
    return xp;
}

// The counterpart of withPrefix for sums that read ahead, with the same need for a non-empty
// signal. For n = 2 and p = 4 the result is x[0], x[1] followed by x[0], x[1], x[0], x[1].
std::vector<float> withSuffix(const std::vector<float>& x, std::size_t p) {
    const std::size_t n = x.size();
    std::vector<float> xs(n + p);
    std::copy(x.begin(), x.end(), xs.begin());
    for (std::size_t i = 0; i < p; ++i)
        xs[n + i] = x[i % n];
    return xs;
}

// Every second output (0, 2, 4, ...) of the two convolutions: the decimation steps.
std::vector<float> downsampledConvolution(const std::vector<float>& x, const std::vector<float>& f) {
    const std::vector<float> xp = withPrefix(x, f.size());
    std::vector<float> y(x.size() / 2);
    // Only the outputs that are kept get computed, at half the cost of convolving everything and
    // then discarding. A signal of 8 gives the outputs at 0, 2, 4 and 6.
    for (std::size_t i = 0; i < y.size(); ++i)
        y[i] = convolutionAt(xp, f, 2 * i);
    return y;
}

std::vector<float> downsampledReversedConvolution(const std::vector<float>& x, const std::vector<float>& f) {
    // The suffix supplies the values past the end that the last outputs read.
    const std::vector<float> xs = withSuffix(x, f.size());
    std::vector<float> y(x.size() / 2);
    for (std::size_t i = 0; i < y.size(); ++i)
        y[i] = reversedConvolutionAt(xs, f, 2 * i);
    return y;
}

// x[i] at index 2i, zeros at the odd indices.
std::vector<float> upsample(std::span<const float> x) {
    // Restores the length that a decimation step halved; the convolution that follows fills in the
    // odd places.
    std::vector<float> y(2 * x.size(), 0.0f);
    for (std::size_t i = 0; i < x.size(); ++i)
        y[2 * i] = x[i];
    return y;
}

// Picks a threshold from the level's own values and writes the hard-thresholded result back
// through the span, so the caller's coefficients change in place. Hard thresholding is strict, so
// a value equal to the chosen threshold becomes zero as well.
void thresholdLevelSure(std::span<float> d) {
    const std::vector<float> level(d.begin(), d.end());
    const std::vector<float> result = hardThreshold(level, sureThreshold(level));
    std::copy(result.begin(), result.end(), d.begin());
}

// Soft-thresholds one level in place, choosing between the universal threshold and the smaller of
// it and the SURE one. The choice rests on eta, the mean square less 1: a level with little energy
// above unit noise takes the universal value. For 64 values with jPrime 6 the criterion is 14.70 /
// 8, about 1.84, so the SURE value comes into play once the mean square reaches about 2.84; the
// universal value is then about 2.88.
void thresholdLevelHybrid(std::span<float> d) {
    const std::vector<float> level(d.begin(), d.end());
    const auto mj = static_cast<float>(level.size());
    const auto jPrime = static_cast<float>(dyadicLength(static_cast<std::int64_t>(level.size())));
    // For a level of one value the logarithm is 0, so the threshold is 0 on either branch and the
    // value is kept.
    const float universal = std::sqrt(2.0f * std::log(mj));
    const float eta = (sumOfSquares(level) - mj) / mj;
    const float criterion = std::pow(jPrime, 1.5f) / std::sqrt(mj);
    const float threshold = criterion > eta ? universal : std::min(universal, sureThreshold(level));
    const std::vector<float> result = softThreshold(level, threshold);
    std::copy(result.begin(), result.end(), d.begin());
}

// Estimates the spread of one level from its median magnitude, shrinks the level in units of that
// spread and scales it back, all in place. The effect is a soft threshold of sigma * t: with sigma
// 2 and 64 values, t is about 2.88 and magnitudes up to about 5.77 go to zero.
void thresholdLevelVisuScaled(std::span<float> d) {
    std::vector<float> magnitudes(d.size());
    std::transform(d.begin(), d.end(), magnitudes.begin(), [](float v) { return std::fabs(v); });
    // The median hardly moves when a few coefficients are large, so strong signal features do not
    // inflate sigma. A median magnitude of 1.349 gives sigma 2.
    const float sigma = median(magnitudes) / 0.6745f;
    // More than half of the level zero: no noise to scale by. Shrinking by a
    // threshold of sigma * t leaves the level as it is when sigma goes to 0.
    if (sigma == 0.0f) return;
    std::vector<float> r(d.size());
    for (std::size_t i = 0; i < d.size(); ++i)
        r[i] = d[i] / sigma;
    const float t = std::sqrt(2.0f * std::log(static_cast<float>(d.size())));
    const std::vector<float> shrunk = softThreshold(r, t);
    for (std::size_t i = 0; i < d.size(); ++i)
        d[i] = sigma * shrunk[i];
}

}  // namespace

// Thresholds for the minimax rule, indexed by the dyadic length of the detail count less 1: length
// 10 reads entry 9, which is 2.05. The clamp at the lookup relies on there being 16 entries.
const std::array<float, 16> lamlist = {0.0f,  0.0f,  0.0f,  0.0f,  0.0f, 1.27f, 1.47f, 1.67f,
                                       1.86f, 2.05f, 2.23f, 2.41f, 2.6f, 2.77f, 2.95f, 3.13f};

// The bounds must follow the enum: a value added there stays unreachable from a stored setting
// until the upper limit is raised here.
std::optional<WlWaveletType> waveletTypeFromRawValue(std::int64_t raw) {
    if (raw < 0 || raw > 6) return std::nullopt;
    return static_cast<WlWaveletType>(raw);
}

std::optional<WlThresholding> thresholdingFromRawValue(std::int64_t raw) {
    if (raw < 0 || raw > 4) return std::nullopt;
    return static_cast<WlThresholding>(raw);
}

// Derived from the list of valid values, so the two answers cannot disagree.
bool hasParameter(WlWaveletType type) {
    return !validParameters(type).empty();
}

// The list makeOrthonormalWaveletFilter checks against. A value added here also needs its own case
// in table; without one it would pass the check and quietly get the family's default filter.
std::vector<std::int64_t> validParameters(WlWaveletType type) {
    switch (type) {
        case WlWaveletType::coiflet:
            return {1, 2, 3, 4, 5};
        case WlWaveletType::daubechies:
            return {4, 6, 8, 10, 12, 14, 16, 18, 20};
        case WlWaveletType::symmlet:
            return {4, 5, 6, 7, 8, 9, 10};
        case WlWaveletType::battle:
            return {1, 3, 5};
        default:
            return {};
    }
}

// Checks the parameter, looks up the taps, unfolds them for the Battle family and normalises the
// result. A parameter the family does not offer is logged and replaced by the default instead of
// failing, so the caller gets a usable filter either way. Families without parameters have an
// empty list and ignore the argument.
std::vector<float> makeOrthonormalWaveletFilter(WlWaveletType type, std::int64_t parameter) {
    const std::vector<std::int64_t> valid = validParameters(type);
    if (!valid.empty() && std::find(valid.begin(), valid.end(), parameter) == valid.end()) {
        // Asked first so that the message is put together only when errors are being logged.
        if (log::admits(log::Error)) {
            log::write(log::Error,
                       "Invalid parameter value " + std::to_string(parameter) + " for " + familyName(type) +
                           " wavelet. Will use default value " + std::to_string(defaultParameter(type)) + " instead.",
                       "Calcora/Wavelets/WaveLab", "makeOrthonormalWaveletFilter(parameter:)", __LINE__);
        }
        parameter = defaultParameter(type);
    }
    const std::span<const float> stored = table(type, parameter);
    std::vector<float> filter;
    if (type == WlWaveletType::battle) {
        // Mirror the half-filter about its centre tap g[0]: g[m-1] ... g[1] g[0] g[1] ... g[m-1].
        filter.assign(stored.rbegin(), stored.rend());
        // Starts at the second value so that the centre tap appears once; 12 stored values become
        // 11 + 12 = 23 taps, symmetric about the middle.
        filter.insert(filter.end(), stored.begin() + 1, stored.end());
    } else {
        filter.assign(stored.begin(), stored.end());
    }
    // Brings tables stored at different scales to one norm. The transforms rely on this: the
    // inverse applies no correction of its own, so a filter with another norm would change the
    // size of the rebuilt signal.
    return normalized(filter);
}

// Makes the high-pass partner of a low-pass filter by negating the odd taps: h0, h1, h2, h3
// becomes h0, -h1, h2, -h3. The taps are not reversed here; the transforms make up for that by
// running the high-pass filter in the opposite direction to the low-pass one and shifting the
// signal by one place.
std::vector<float> mirrorFilter(const std::vector<float>& filter) {
    std::vector<float> result = filter;
    for (std::size_t i = 1; i < result.size(); i += 2)
        result[i] = -result[i];
    return result;
}

std::vector<float> periodicConvolution(const std::vector<float>& signal, const std::vector<float>& filter) {
    // An empty signal must leave here, because withPrefix takes an index modulo its length.
    if (signal.empty()) return {};
    const std::vector<float> xp = withPrefix(signal, filter.size());
    std::vector<float> y(signal.size());
    for (std::size_t i = 0; i < y.size(); ++i)
        y[i] = convolutionAt(xp, filter, i);
    return y;
}

// The adjoint of periodicConvolution for the same filter: output i sums filter[m] * signal[i + m],
// with the index wrapping round the end.
std::vector<float> periodicReversedConvolution(const std::vector<float>& signal, const std::vector<float>& filter) {
    if (signal.empty()) return {};
    const std::vector<float> xs = withSuffix(signal, filter.size());
    std::vector<float> y(signal.size());
    for (std::size_t i = 0; i < y.size(); ++i)
        y[i] = reversedConvolutionAt(xs, filter, i);
    return y;
}

// Lists the positions that level's details take up in a coefficient vector: level 3 gives 8 to 15.
// Levels above 62 are refused because the shift would leave the range of a signed 64-bit integer.
// The result holds 2^level entries of 8 bytes, so level 30 already takes 8 GiB.
std::vector<std::int64_t> dyad(std::int64_t level) {
    if (level < 0 || level > 62) return {};
    const std::int64_t first = std::int64_t{1} << level;
    std::vector<std::int64_t> indices(static_cast<std::size_t>(first));
    for (std::int64_t i = 0; i < first; ++i)
        indices[static_cast<std::size_t>(i)] = first + i;
    return indices;
}

// The base-2 logarithm rounded up, worked out in single precision: 100 gives 2 / 0.30103, about
// 6.64, so 7. Lengths below 2 give 0, which callers have to allow for when they use the result as
// an index.
int dyadicLength(std::int64_t n) {
    if (n < 2) return 0;
    return static_cast<int>(std::ceil(std::log10(static_cast<float>(n)) / 0.30103f));
}

// Splits the signal level by level from the finest down: each pass stores the details of the
// current signal and goes on with a smoothed one of half the length. A length of 8 with coarsest
// level 0 writes positions 4-7, then 2-3, then 1, and last the single remaining value at 0. With
// the Haar filter, the signal 1, 3 becomes 2.828, 1.414; the sum of squares stays 10.
std::vector<float> forwardWaveletTransform(const std::vector<float>& signal, const std::vector<float>& filter,
                                           std::int64_t coarsestLevel) {
    const std::size_t n = signal.size();
    if (!isPowerOfTwo(n)) return signal;
    const auto [J, L] = levels(n, coarsestLevel);
    const std::vector<float> highPass = mirrorFilter(filter);
    std::vector<float> result(n, 0.0f);
    std::vector<float> beta = signal;
    for (std::int64_t j = J - 1; j >= L; --j) {
        // Details: the signal advanced by one place, convolved with the high-pass filter.
        const std::vector<float> details = downsampledConvolution(circularShift(-1, beta), highPass);
        std::copy(details.begin(), details.end(), result.begin() + (std::ptrdiff_t{1} << j));
        // Must come after the details, since both are computed from the same beta and this step
        // replaces it.
        beta = downsampledReversedConvolution(beta, filter);
    }
    // Here beta holds 2^L values. If the coarsest level equals J the loop never ran, and this
    // copies the whole signal unchanged.
    std::copy(beta.begin(), beta.end(), result.begin());
    return result;
}

// Rebuilds the signal from the coarsest level up, doubling the length at each pass. Both branches
// are the adjoints of the forward steps: the low-pass one switches from reversed to plain
// convolution, the high-pass one from plain to reversed, and the shift changes from -1 to 1. For
// the Haar coefficients 2.828, 1.414 the low part is 2, 2 and the high part -1, 1, which add up to
// 1, 3.
std::vector<float> inverseWaveletTransform(const std::vector<float>& coefficients, const std::vector<float>& filter,
                                           std::int64_t coarsestLevel) {
    const std::size_t n = coefficients.size();
    if (!isPowerOfTwo(n)) return coefficients;
    const auto [J, L] = levels(n, coarsestLevel);
    const std::vector<float> highPass = mirrorFilter(filter);
    const std::span<const float> all(coefficients);
    // Begins with the coarse part alone, the 2^L values the forward transform wrote last.
    std::vector<float> x(coefficients.begin(), coefficients.begin() + (std::ptrdiff_t{1} << L));
    for (std::int64_t j = L; j < J; ++j) {
        const std::size_t first = std::size_t{1} << j;
        const std::vector<float> low = periodicConvolution(upsample(x), filter);
        // The details of level j number 2^j, as many as x holds at this point, so after upsampling
        // both parts have the same length and can be added.
        const std::vector<float> high =
            periodicReversedConvolution(circularShift(1, upsample(all.subspan(first, first))), highPass);
        x.resize(low.size());
        for (std::size_t i = 0; i < x.size(); ++i)
            x[i] = low[i] + high[i];
    }
    return x;
}

// Applies one of five rules to the details and leaves the coarse part alone. The visu and minimax
// rules use one threshold for all details together, whereas the other three treat each level
// separately. The work is done on a copy of the input, through spans into that copy.
std::vector<float> thresholdWaveletCoefficients(const std::vector<float>& coefficients, std::int64_t coarsestLevel,
                                                WlThresholding rule) {
    const std::size_t n = coefficients.size();
    if (!isPowerOfTwo(n)) return coefficients;
    const auto [J, L] = levels(n, coarsestLevel);
    std::vector<float> result = coefficients;
    const std::span<float> all(result);
    const std::size_t coarse = std::size_t{1} << L;
    const std::span<float> details = all.subspan(coarse);

    // Hands each detail level, finest first, to a function that changes it in place. The levels do
    // not overlap and each has at least one value; when L equals J there are none and nothing is
    // called.
    auto eachLevel = [&, J = J, L = L](auto&& treat) {
        for (std::int64_t j = J - 1; j >= L; --j) {
            const std::size_t first = std::size_t{1} << j;
            treat(all.subspan(first, first));
        }
    };

    switch (rule) {
        case WlThresholding::visu: {
            // With no details the logarithm of 0 would make the threshold NaN.
            if (details.empty()) break;
            // The count covers every detail level together: 1024 coefficients with coarsest level
            // 3 leave 1016 details and a threshold of about 3.72.
            const float t = std::sqrt(2.0f * std::log(static_cast<float>(details.size())));
            const std::vector<float> shrunk = softThreshold(std::vector<float>(details.begin(), details.end()), t);
            std::copy(shrunk.begin(), shrunk.end(), details.begin());
            break;
        }
        case WlThresholding::sure:
            eachLevel(thresholdLevelSure);
            break;
        case WlThresholding::hybrid:
            eachLevel(thresholdLevelHybrid);
            break;
        case WlThresholding::minimax: {
            if (details.empty()) break;
            // The table serves 2 to 65536 details; fewer take threshold 0 (its
            // value up to 32 details), more take its last entry.
            const int jPrime = dyadicLength(static_cast<std::int64_t>(details.size()));
            // The clamp also turns the 0 that a single detail gives into the first entry. For 1016
            // details jPrime is 10 and the threshold is 2.05.
            const float t = lamlist[static_cast<std::size_t>(std::clamp(jPrime, 1, 16) - 1)];
            const std::vector<float> kept = hardThreshold(std::vector<float>(details.begin(), details.end()), t);
            std::copy(kept.begin(), kept.end(), details.begin());
            break;
        }
        case WlThresholding::levelVisu:
            eachLevel(thresholdLevelVisuScaled);
            break;
    }
    return result;
}

// Keeps or drops values without changing the ones kept. The comparison is strict, so 2 at
// threshold 2 becomes 0, and a NaN becomes 0 too because it compares false.
std::vector<float> hardThreshold(const std::vector<float>& values, float threshold) {
    std::vector<float> result(values.size());
    for (std::size_t i = 0; i < values.size(); ++i)
        result[i] = std::fabs(values[i]) > threshold ? values[i] : 0.0f;
    return result;
}

// Pulls each value towards zero by the threshold and stops at zero, so the result has no jump at
// the threshold, unlike hardThreshold.
std::vector<float> softThreshold(const std::vector<float>& values, float threshold) {
    std::vector<float> result(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        const float x = values[i];
        const float excess = std::fabs(x) - threshold;
        // Equals the larger of excess and 0 without a branch. At threshold 1, a value of 3 has
        // excess 2 and gives 2, while 0.5 has excess -0.5 and gives 0.
        const float shrunk = (excess + std::fabs(excess)) / 2.0f;
        // A zero or a NaN fails both comparisons and is returned as it is, so a NaN stays visible
        // in the result.
        result[i] = x < 0.0f ? -shrunk : (x > 0.0f ? shrunk : x);
    }
    return result;
}

// Tries the magnitude of each value as the threshold and returns the one with the lowest estimated
// risk, following Stein's unbiased risk estimate for unit noise. Sorting the squares lets the risk
// of each candidate come from a running sum instead of another pass over the data. For the values
// 1 and 3 the squares are 1 and 9: the risks are 0 + 1 + 1 = 2 and -2 + 10 + 0 = 8, so the
// threshold is 1.
float sureThreshold(const std::vector<float>& values) {
    const std::size_t m = values.size();
    if (m == 0) return 0.0f;
    std::vector<float> a(m);
    std::transform(values.begin(), values.end(), a.begin(), [](float v) { return v * v; });
    // Ascending, NaN last, so that a NaN never breaks the sort.
    std::sort(a.begin(), a.end(), [](float u, float v) { return !std::isnan(u) && (std::isnan(v) || u < v); });
    const std::vector<float> s = cumulativeSum(a);
    // If no risk falls below this start value, as when every risk is NaN, index 0 stands and the
    // smallest magnitude is returned.
    float best = 1e33f;
    std::size_t bestIndex = 0;
    for (std::size_t k = 0; k < m; ++k) {
        // Computed in signed integers because it goes negative past the middle; for m = 2 and k =
        // 1 it is -2, which would wrap round in std::size_t.
        const auto count = static_cast<float>(static_cast<std::int64_t>(m) - 2 * static_cast<std::int64_t>(k + 1));
        // The s[k] term stands for the k + 1 values at or below the candidate, which would be set
        // to zero; the last term charges the square of the threshold for each of the m - 1 - k
        // larger ones.
        const float risk = count + s[k] + static_cast<float>(m - 1 - k) * a[k];
        // Strict, so among equal risks the smaller threshold wins.
        if (risk < best) {
            best = risk;
            bestIndex = k;
        }
    }
    // The candidates were squares, so the root brings the winner back to the scale of the values.
    return std::sqrt(a[bestIndex]);
}

}  // namespace calcora
