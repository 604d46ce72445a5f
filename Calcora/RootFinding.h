#pragma once

#include <functional>
#include <optional>
#include <vector>

namespace calcora {

// Brent's method: a root of f inside [x1, x2] to the absolute tolerance tol.
// No result when f has the same strict sign at both ends ("Root must be
// bracketed in zbrent") or after 101 iterations ("Maximum number of iterations
// exceeded in zbrent"); each failure prints its line on standard output.
std::optional<double> zbrent(const std::function<double(double)>& f, double x1, double x2, double tol);

// Enlarges range = [x1, x2] (x1 < x2) outward by the factor 1.6, one end per
// try, until f changes sign strictly across it: the end with the smaller |f|
// moves, or only the lower or only the upper end when its flag is set. No
// result for a range that is not two increasing values, for both flags set, or
// when tries expansions found no sign change (the last expansion is not tested).
std::optional<std::vector<double>> bracketRoot(const std::function<double(double)>& f, const std::vector<double>& range,
                                               long tries, bool lowerOnly, bool upperOnly);

}  // namespace calcora
