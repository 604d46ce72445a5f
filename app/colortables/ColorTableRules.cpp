/*
 * Turns compact descriptions of a colour table into 256 rows, using integer arithmetic throughout.
 * Breakpoint channels and anchored blends share one interpolation helper, so a rounding mode acts
 * the same in both. Channels are put together into rows by fromChannels, while runs and slices
 * write whole colours directly. Values are not clamped to 0 to 255 here; PlotColorTable checks
 * them when it takes the rows.
 */
#include "app/colortables/ColorTableRules.h"

#include <algorithm>
#include <vector>

namespace corvelian::colortablerules {
namespace {

// C++ division truncates toward zero, so one is taken off when there is a remainder and the signs
// differ: -7/2 gives -3, then -4.
int floorDiv(int num, int den) {
    return num / den - ((num % den != 0) && ((num < 0) != (den < 0)) ? 1 : 0);
}

int ceilDiv(int num, int den) {
    return -floorDiv(-num, den);
}

// The value at `row` between the breakpoints a and b (a.row < row < b.row, or at either end).
int between(const Breakpoint& a, const Breakpoint& b, int row, Rounding rounding) {
    const int span = b.row - a.row;
    // Multiplying before dividing keeps the full precision of the slope.
    const int change = (b.value - a.value) * (row - a.row);
    switch (rounding) {
        case Rounding::down:
            return a.value + floorDiv(change, span);
        case Rounding::up:
            return a.value + ceilDiv(change, span);
        case Rounding::towardStart:
            return a.value + change / span;
        case Rounding::nearest:
            // Adds half a span before rounding down, with everything doubled to stay whole. For
            // span 2, a change of 1 gives 4/4 = 1 and a change of -1 gives 0/4 = 0, so halves go
            // up.
            return a.value + floorDiv(2 * change + span, 2 * span);
    }
    return a.value;
}

}  // namespace

Channel breakpoints(std::initializer_list<Breakpoint> points, Rounding rounding) {
    Channel channel{};
    const std::vector<Breakpoint> list(points);
    for (std::size_t k = 0; k + 1 < list.size(); ++k) {
        const Breakpoint& a = list[k];
        const Breakpoint& b = list[k + 1];
        // A shared breakpoint row is written by both segments with the same value, as every mode
        // is exact at the ends. Rows must strictly ascend, because two points on one row would
        // make the span 0.
        for (int row = std::max(a.row, 0); row <= std::min(b.row, 255); ++row) {
            channel[static_cast<std::size_t>(row)] = between(a, b, row, rounding);
        }
    }
    return channel;
}

Channel differences(int start, std::initializer_list<Difference> terms) {
    Channel channel{};
    std::size_t row = 0;
    channel[0] = start;
    for (const Difference& term : terms) {
        // Stops at row 255 even if the counts add up to more; with fewer, the remaining rows stay
        // 0.
        for (int k = 0; k < term.count && row + 1 < channel.size(); ++k, ++row) {
            channel[row + 1] = channel[row] + term.delta;
        }
    }
    return channel;
}

ColorTableRows runs(std::initializer_list<Run> runs) {
    ColorTableRows rows(256, ColorRow{0, 0, 0});
    for (const Run& run : runs) {
        for (int row = std::max(run.first, 0); row <= std::min(run.last, 255); ++row) {
            rows[static_cast<std::size_t>(row)] = {double(run.color.red), double(run.color.green),
                                                   double(run.color.blue)};
        }
    }
    return rows;
}

ColorTableRows slices(std::initializer_list<Rgb> colors) {
    const std::vector<Rgb> list(colors);
    const int n = static_cast<int>(list.size());
    ColorTableRows rows;
    rows.reserve(256);
    for (int row = 0; row < 256; ++row) {
        // For row 255 the quotient is n itself, hence the limit to n - 1. The list needs at least
        // one colour.
        const Rgb& c = list[static_cast<std::size_t>(std::min(n * row / 255, n - 1))];
        rows.push_back({double(c.red), double(c.green), double(c.blue)});
    }
    return rows;
}

ColorTableRows anchoredBlend(std::initializer_list<Anchor> anchors, Rounding rounding) {
    std::array<Channel, 3> channels{};
    const std::vector<Anchor> list(anchors);
    for (std::size_t k = 0; k + 1 < list.size(); ++k) {
        const Anchor& a = list[k];
        const Anchor& b = list[k + 1];
        const int av[3] = {a.color.red, a.color.green, a.color.blue};
        const int bv[3] = {b.color.red, b.color.green, b.color.blue};
        for (int row = std::max(a.row, 0); row <= std::min(b.row, 255); ++row) {
            for (std::size_t c = 0; c < 3; ++c) {
                channels[c][static_cast<std::size_t>(row)] =
                    between(Breakpoint{a.row, av[c]}, Breakpoint{b.row, bv[c]}, row, rounding);
            }
        }
    }
    return fromChannels(channels[0], channels[1], channels[2]);
}

ColorTableRows fromChannels(const Channel& red, const Channel& green, const Channel& blue) {
    ColorTableRows rows;
    rows.reserve(256);
    for (std::size_t row = 0; row < 256; ++row) {
        rows.push_back({double(red[row]), double(green[row]), double(blue[row])});
    }
    return rows;
}

}  // namespace corvelian::colortablerules
