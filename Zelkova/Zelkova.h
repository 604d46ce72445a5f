#pragma once

// The error functions of a real argument. Each forwards its argument unchanged
// to libcerf (erf and erfc to the C math library): no checks, scaling or caching.
namespace zelkova {

// Im w(x), the imaginary part of the Faddeeva function on the real axis
// (2/√π times Dawson's integral).
double wIm(double x);
// exp(x²)·erfc(x), finite where erfc underflows.
double erfcx(double x);
double erf(double x);
// −i·erf(i·x) = exp(x²)·Im w(x).
double erfi(double x);
// 1 − erf(x).
double erfc(double x);

}  // namespace zelkova
