// special_cases < CASES
//
// A helper of the Python comparison of the error functions, the special
// functions and the modified Gaussian peak shapes with a high-precision
// second writing of them (tests/support/special_reference.py): reads one case
// a line, runs it through the library and prints one result line.
//
// Numbers travel as C hexadecimal floats ("0x1.8p+1", "inf", "-nan"), so no
// value is rounded on the way; the 32-bit functions take and give floats that
// travel as doubles holding them exactly. A case line is an operation and its
// arguments separated by spaces; lists are a count followed by their elements.
// The result line is the result numbers, then "|" and the hexadecimal of the
// UTF-8 lines the library printed while running the case ("-" for none).

#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "Calcora/ModifiedGaussian.h"
#include "Calcora/SpecialFunctions.h"
#include "CaseLines.h"
#include "Zelkova/Zelkova.h"

namespace {

using cases::Arguments;
using cases::hexNumber;

std::vector<double> run(const std::string& op, Arguments& a) {
    using namespace calcora;
    if (op == "erf") return {zelkova::erf(a.number())};
    if (op == "erfc") return {zelkova::erfc(a.number())};
    if (op == "erfcx") return {zelkova::erfcx(a.number())};
    if (op == "erfi") return {zelkova::erfi(a.number())};
    if (op == "wIm") return {zelkova::wIm(a.number())};
    if (op == "ErrorFunctions.erfcx") return {ErrorFunctions::erfcx(a.number())};
    if (op == "digamma") return {digamma(a.number())};
    if (op == "logGamma") return {logGamma(a.number())};
    if (op == "SpecialFunctions.logGamma") return {SpecialFunctions::logGamma(a.number())};
    if (op == "logGamma32") return {logGamma(a.single())};
    if (op == "gammaSeries" || op == "gammaContinuedFraction") {
        const float s = a.single();
        const float x = a.single();
        float gln = -1.0f;
        const float value = op == "gammaSeries" ? gammaSeries(s, x, gln) : gammaContinuedFraction(s, x, gln);
        return {value, gln};
    }
    if (op == "gammaQ") {
        const float s = a.single();
        return {gammaQ(s, a.single())};
    }
    if (op == "SpecialFunctions.gammaQ") {
        const float s = a.single();
        return {SpecialFunctions::gammaQ(s, a.single())};
    }
    if (op == "evaluate" || op == "evaluateLeftTail") {
        const double x = a.number(), mu = a.number(), sigma = a.number(), tau = a.number(), amp = a.number();
        return {op == "evaluate" ? ModifiedGaussian::evaluate(x, mu, sigma, tau, amp)
                                 : ModifiedGaussian::evaluateLeftTail(x, mu, sigma, tau, amp)};
    }
    if (op == "evaluate[]" || op == "evaluateLeftTail[]") {
        const std::vector<double> x = a.list();
        const double mu = a.number(), sigma = a.number(), tau = a.number(), amp = a.number();
        return op == "evaluate[]" ? ModifiedGaussian::evaluate(x, mu, sigma, tau, amp)
                                  : ModifiedGaussian::evaluateLeftTail(x, mu, sigma, tau, amp);
    }
    if (op == "integratedArea") {
        const double mu = a.number(), sigma = a.number(), tau = a.number();
        return {ModifiedGaussian::integratedArea(mu, sigma, tau)};
    }
    if (op == "timeOfFlight") {
        const double x = a.number(), x0 = a.number(), c = a.number(), amp = a.number();
        return {ModifiedGaussian::timeOfFlight(x, x0, c, amp)};
    }
    if (op == "timeOfFlight[]") {
        const std::vector<double> x = a.list();
        const double x0 = a.number(), c = a.number(), amp = a.number();
        return ModifiedGaussian::timeOfFlight(x, x0, c, amp);
    }
    if (op == "timeOfFlightArea") {
        const double x0 = a.number(), c = a.number(), amp = a.number();
        return {ModifiedGaussian::timeOfFlightArea(x0, c, amp)};
    }
    if (op == "hyper" || op == "hyper[]") {
        const std::vector<double> x = a.list();
        const std::vector<double> rightTaus = a.list(), rightWeights = a.list();
        const std::vector<double> leftTaus = a.list(), leftWeights = a.list();
        const double mu = a.number(), sigma = a.number(), f = a.number(), amp = a.number();
        if (op == "hyper[]")
            return HyperModifiedGaussians::evaluate(x, rightTaus, rightWeights, leftTaus, leftWeights, mu, sigma, f,
                                                    amp);
        std::vector<double> out;
        for (const double xi : x)
            out.push_back(HyperModifiedGaussians::evaluate(xi, rightTaus, rightWeights, leftTaus, leftWeights, mu,
                                                           sigma, f, amp));
        return out;
    }
    std::cerr << "unknown operation " << op << '\n';
    std::exit(2);
}

}  // namespace

int main() {
    return cases::runCaseLines([](const std::string& op, Arguments& a) {
        cases::Tokens tokens;
        for (const double v : run(op, a))
            tokens.push_back(hexNumber(v));
        return tokens;
    });
}
