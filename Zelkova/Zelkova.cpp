/*
 * Forwards to libcerf and the standard library; qualified calls such as ::erfcx keep a wrapper
 * from calling itself.
 */
#include "Zelkova/Zelkova.h"

#include <cerf.h>

#include <cmath>

namespace zelkova {

double wIm(double x) {
    return ::im_w_of_x(x);
}
double erfcx(double x) {
    return ::erfcx(x);
}
double erf(double x) {
    return std::erf(x);
}
double erfi(double x) {
    return ::erfi(x);
}
double erfc(double x) {
    return std::erfc(x);
}

}  // namespace zelkova
