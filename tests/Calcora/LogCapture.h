#pragma once

#include <utility>
#include <vector>

#include "Calcora/Log.h"

namespace calcoratest {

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

}  // namespace calcoratest
