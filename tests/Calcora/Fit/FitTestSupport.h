#pragma once

#include <cmath>
#include <string>
#include <vector>

#include "Calcora/Fit/MPFit.h"
#include "Calcora/Log.h"

namespace fittest {

// Collects the numerical library's log records while it lives; every flag is
// admitted meanwhile, and the previous sink and level come back at the end.
class LogCapture {
public:
    LogCapture() : level_(calcora::log::level()) {
        calcora::log::setLevel(calcora::log::kAllFlags);
        previous_ = calcora::log::setSink([this](const calcora::log::Record& r) { records.push_back(r); });
    }
    ~LogCapture() {
        calcora::log::setSink(std::move(previous_));
        calcora::log::setLevel(level_);
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<calcora::log::Record> withFlag(calcora::log::Flag flag) const {
        std::vector<calcora::log::Record> out;
        for (const auto& r : records) {
            if (r.flag == flag) out.push_back(r);
        }
        return out;
    }

    std::vector<calcora::log::Record> records;

private:
    unsigned level_;
    calcora::log::Sink previous_;
};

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
