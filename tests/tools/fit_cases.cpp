// fit_cases < CASES
//
// A helper of the Python comparison of the curve fits (the straight line, the
// Gaussian, power-law and log-normal models and fits, and the least-squares
// fitter with limits, ties and step settings) with a second writing of them
// (tests/support/fit_reference.py): reads one case a line, runs it through
// the library and prints one result line.
//
// Numbers travel as C hexadecimal floats, texts as the hexadecimal of their
// bytes (CaseText.h); lists are a count followed by their elements, "-" stands
// for an absent list. The result line is result tokens, then "|" and the
// hexadecimal of the lines the library printed ("-" for none). A fit that
// throws gives "error CASE MESSAGE" with the case's number and the message's
// hexadecimal; a fit that ends gives "status N", then the parameters, the
// errors (each a counted list), χ² and the degrees of freedom.
//
// The least-squares case names its model:
//   mpfit MODEL MAXITER ERRORS WEIGHTS X Y COUNT PARAMETER...
// and each parameter is fourteen tokens: value, fixed (0/1), the two limit
// flags, the two limits, the tie (index of the target, -1 for none, -2 for a
// target that is not in the fit), the tie factor, step, relStep, maxStep and
// minStep ("-" for none), the side code and the name ("-" for none).

#include <cmath>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "Calcora/Fit/FitHelpers.h"
#include "Calcora/Fit/MPFit.h"
#include "Calcora/SpecialFunctions.h"
#include "CaseLines.h"

namespace {

using calcora::MPFitError;
using calcora::MPFitResult;
using calcora::ParameterInfo;
using calcora::ParameterInfoRef;
using cases::Arguments;
using cases::hexNumber;
using cases::hexText;
using cases::Tokens;

template <typename Container>
void appendList(Tokens& out, const Container& values) {
    out.push_back(std::to_string(values.size()));
    for (const auto v : values)
        out.push_back(hexNumber(static_cast<double>(v)));
}

Tokens fitTokens(int status, const MPFitResult& r) {
    Tokens out{"status", std::to_string(status)};
    appendList(out, r.parameters);
    appendList(out, r.errors);
    out.push_back(hexNumber(r.chi2));
    out.push_back(std::to_string(r.degreesOfFreedom));
    return out;
}

Tokens floatFitTokens(const calcora::FloatFitResult& r) {
    Tokens out{"status", "-"};
    appendList(out, r.parameters);
    appendList(out, r.errors);
    return out;
}

Tokens errorTokens(const MPFitError& e) {
    return {"error", std::to_string(static_cast<int>(e.errorCase())), hexText(e.message()),
            e.parameter() ? hexText(e.parameter()->name().value_or("(unnamed)")) : "(none)"};
}

calcora::MPFitFunction model(const std::string& name) {
    if (name == "gauss")
        return [](const std::vector<double>& x, const std::vector<double>& p,
                  const std::optional<std::vector<double>>&) { return calcora::gaussModel(x, p); };
    if (name == "loglog")
        return [](const std::vector<double>& x, const std::vector<double>& p,
                  const std::optional<std::vector<double>>&) { return calcora::logLogModel(x, p); };
    if (name == "lognormal")
        return [](const std::vector<double>& x, const std::vector<double>& p,
                  const std::optional<std::vector<double>>&) { return calcora::logNormalModel(x, p); };
    if (name == "exp")
        return
            [](const std::vector<double>& x, const std::vector<double>& p, const std::optional<std::vector<double>>&) {
                std::vector<double> out;
                for (const double v : x)
                    out.push_back(p[0] * std::exp(-p[1] * v) + p[2]);
                return out;
            };
    std::cerr << "unknown model " << name << '\n';
    std::exit(2);
}

Tokens runFit(Arguments& a) {
    const std::string name = a.word();
    const long long maxIterations = a.integer();
    const auto errors = a.optionalList();
    const auto weights = a.optionalList();
    const auto x = a.list();
    const auto y = a.list();
    const auto count = a.integer();
    std::vector<ParameterInfoRef> infos;
    std::vector<long long> ties;
    for (long long i = 0; i < count; ++i) {
        auto info = ParameterInfo::make();
        info->setValue(a.number());
        info->setFixed(a.integer() != 0);
        const bool lower = a.integer() != 0;
        const bool upper = a.integer() != 0;
        info->setLimited({lower, upper});
        const double low = a.number();
        const double high = a.number();
        info->setLimits({low, high});
        ties.push_back(a.integer());
        info->setTieFactor(a.number());
        info->setStep(a.optionalNumber());
        info->setRelStep(a.optionalNumber());
        info->setMaxStep(a.optionalNumber());
        info->setMinStep(a.optionalNumber());
        info->setSideCode(a.integer());
        const std::string label = a.text();
        if (!label.empty()) info->setName(label);
        infos.push_back(info);
    }
    for (std::size_t i = 0; i < infos.size(); ++i) {
        if (ties[i] >= 0) infos[i]->setTiedToUUID(infos[static_cast<std::size_t>(ties[i])]->uuid());
        if (ties[i] == -2) infos[i]->setTiedToUUID(ParameterInfo::make()->uuid());
    }
    calcora::MPFit fit(model(name));
    fit.maxIterations = maxIterations;
    try {
        const MPFitResult r = fit.fitData(x, y, errors, weights, infos, std::nullopt, false, 1e-10, 1e-10, 1e-10, 1);
        return fitTokens(static_cast<int>(fit.fitStatus), r);
    } catch (const MPFitError& e) {
        return errorTokens(e);
    }
}

Tokens run(const std::string& op, Arguments& a) {
    if (op == "line32") {
        const auto x = a.singles();
        const auto y = a.singles();
        const auto sig = a.singles();
        const auto r = calcora::linearFit(x, y, sig);
        Tokens out;
        for (const float v : {r.parameters[0], r.parameters[1], r.errors[0], r.errors[1], r.chi2, r.q})
            out.push_back(hexNumber(v));
        return out;
    }
    if (op == "line64") {
        const auto x = a.list();
        const auto y = a.list();
        const auto sig = a.list();
        const auto r = calcora::linearFit(x, y, sig);
        Tokens out;
        for (const double v : {r.parameters[0], r.parameters[1], r.errors[0], r.errors[1], r.chi2, r.q})
            out.push_back(hexNumber(v));
        return out;
    }
    if (op == "gammaQ") {
        const auto s = static_cast<float>(a.number());
        return {hexNumber(calcora::gammaQ(s, static_cast<float>(a.number())))};
    }
    if (op == "gaussModel64" || op == "logLogModel64" || op == "logNormalModel64") {
        const auto x = a.list();
        const auto p = a.list();
        Tokens out;
        appendList(out, op == "gaussModel64"    ? calcora::gaussModel(x, p)
                        : op == "logLogModel64" ? calcora::logLogModel(x, p)
                                                : calcora::logNormalModel(x, p));
        return out;
    }
    if (op == "gaussModel32" || op == "logLogModel32") {
        const auto x = a.singles();
        const auto p = a.singles();
        Tokens out;
        appendList(out, op == "gaussModel32" ? calcora::gaussModel(x, p) : calcora::logLogModel(x, p));
        return out;
    }
    if (op == "gaussFit64" || op == "logLogFit64" || op == "logNormalFit64") {
        const auto x = a.list();
        const auto y = a.list();
        const auto dy = a.list();
        const auto p = a.list();
        try {
            const auto r = op == "gaussFit64"    ? calcora::gaussFit(x, y, dy, p, false)
                           : op == "logLogFit64" ? calcora::logLogFit(x, y, dy, p, false)
                                                 : calcora::logNormalFit(x, y, dy, p, false);
            return fitTokens(-1, r);
        } catch (const MPFitError& e) {
            return errorTokens(e);
        }
    }
    if (op == "gaussFit32" || op == "logLogFit32") {
        const auto x = a.singles();
        const auto y = a.singles();
        const auto dy = a.singles();
        const auto p = a.singles();
        try {
            return floatFitTokens(op == "gaussFit32" ? calcora::gaussFit(x, y, dy, p, false)
                                                     : calcora::logLogFit(x, y, dy, p, false));
        } catch (const MPFitError& e) {
            return errorTokens(e);
        }
    }
    if (op == "mpfit") return runFit(a);
    std::cerr << "unknown operation " << op << '\n';
    std::exit(2);
}

}  // namespace

int main() {
    return cases::runCaseLines(run);
}
