/*
 * Creates the one announcement object on first use.
 */
#include "app/common/PlotThemeNotification.h"

namespace corvelian {

PlotThemeNotification& PlotThemeNotification::center() {
    static PlotThemeNotification instance;
    return instance;
}

}  // namespace corvelian
