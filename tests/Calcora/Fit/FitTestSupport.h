#pragma once

#include <cmath>
#include <string>
#include <vector>

#include "Calcora/Fit/MPFit.h"

namespace fittest {

// Records with these start values and every other setting at its default.
inline std::vector<calcora::ParameterInfoRef> records(const std::vector<double>& starts) {
    std::vector<calcora::ParameterInfoRef> out;
    for (double v : starts)
        out.push_back(calcora::ParameterInfo::make(v));
    return out;
}

// p0 + p1 x (+ p2 x^2 ...): a polynomial in x.
inline calcora::MPFitFunction polynomial() {
    return [](const std::vector<double>& x, const std::vector<double>& p, const std::optional<std::vector<double>>&) {
        std::vector<double> out(x.size(), 0.0);
        for (std::size_t i = 0; i < x.size(); ++i) {
            double power = 1.0;
            for (double c : p) {
                out[i] += c * power;
                power *= x[i];
            }
        }
        return out;
    };
}

// p0 exp(-p1 x)
inline calcora::MPFitFunction decay() {
    return [](const std::vector<double>& x, const std::vector<double>& p, const std::optional<std::vector<double>>&) {
        std::vector<double> out(x.size());
        for (std::size_t i = 0; i < x.size(); ++i)
            out[i] = p[0] * std::exp(-p[1] * x[i]);
        return out;
    };
}

}  // namespace fittest
