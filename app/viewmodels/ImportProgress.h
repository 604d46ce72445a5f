#pragma once

#include <algorithm>

namespace corvelian {

// The progress of a Fly2 import as the sheet shows it: from 0 to 1, never
// falling. The reader's values (launched ions / announced ions) are taken as
// they come while they stay within 0 and 1. An announced count of 0, or one
// below the ions the recording holds, gives values beyond 1 or no number at
// all: from the first of those on, the share of the recording read carries
// the progress over what is left of the way to 1. Used from one thread.
class ImportProgress {
public:
    // A value of the reader; returns the progress to show.
    double ions(double fraction) {
        if (countHolds_ && fraction >= 0 && fraction <= 1) return advance(fraction);
        if (countHolds_) {
            countHolds_ = false;
            valueAtSwitch_ = value_;
            readAtSwitch_ = read_;
        }
        return value_;
    }

    // The share of the recording read so far; returns the progress to show.
    double read(double fraction) {
        if (fraction >= read_) read_ = std::min(fraction, 1.0);
        if (countHolds_ || readAtSwitch_ >= 1) return value_;
        return advance(valueAtSwitch_ + (1 - valueAtSwitch_) * (read_ - readAtSwitch_) / (1 - readAtSwitch_));
    }

    double value() const { return value_; }

private:
    double advance(double value) {
        if (value > value_) value_ = std::min(value, 1.0);
        return value_;
    }

    bool countHolds_ = true;
    double value_ = 0;
    double read_ = 0;
    double valueAtSwitch_ = 0;
    double readAtSwitch_ = 0;
};

}  // namespace corvelian
