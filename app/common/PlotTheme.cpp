/*
 * Converts stored codes to plot themes and themes to display names; the range check comes before
 * the cast, so an unknown code gives no theme.
 */
#include "app/common/PlotTheme.h"

namespace corvelian {

std::optional<PlotTheme> plotThemeFromCode(long long code) {
    if (code < 0 || code > 3) return std::nullopt;
    return static_cast<PlotTheme>(code);
}

std::string_view description(PlotTheme theme) {
    switch (theme) {
        case PlotTheme::black:
            return "Black Theme";
        case PlotTheme::white:
            return "White Theme";
        case PlotTheme::print:
            return "Print Theme";
        case PlotTheme::none:
            return "None";
    }
    return "";
}

}  // namespace corvelian
