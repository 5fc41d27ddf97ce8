// The one step of every glide and smoothing in the modules: a drawn value that
// covers a fixed share of the way to where it is heading on every call.
//
// part_way(a, b, share) is a + (b - a) x share, each operation rounded to a
// 64-bit real in every build (the same bits as a - (a - b) x share), with one
// rule: a step (b - a) x share no larger than the smallest normal 64-bit real
// (DBL_MIN, 2.2e-308) is not taken, and the result is a. Such a step is a
// subnormal number, which the 32-bit build's x87 (even at 53-bit precision it
// keeps its wide exponent range) rounds twice, to 53 bits and then to the
// subnormal's fewer, where the native build rounds once: the two builds would
// differ in the last place. Dropping the step is invisible on screen.
//
// A lever drawn at p gliding to its target t, keeping 0.7 of the remaining way
// per call, is part_way(t, p, 0.7): once p is within DBL_MIN / 0.7 of t it
// lands on t. Example: a throttle token of 2^-1074 (5e-324) gives the power
// lever the target t = 100 x 2^-1074; from p = 0 the first call gives t in both
// builds, where t - (t - p) x 0.9 gave 95 x 2^-1074 natively and 96 x 2^-1074
// on the x87. NaN and infinities come out as the plain formula gives them.
#pragma once

// Smallest normal 64-bit real (DBL_MIN of <cfloat>, spelled out so that the
// modules need no more of the library).
inline constexpr double SMALLEST_NORMAL = 2.2250738585072014e-308;

inline double part_way(double a, double b, double share) {
  // Named and so stored (-ffloat-store on the x87): each rounds to a 64-bit
  // real here, its exponent range included (an overflow is infinite in both
  // builds, as natively).
  const double distance = b - a;
  const double step = distance * share;
  if (step <= SMALLEST_NORMAL && step >= -SMALLEST_NORMAL) {
    return a;
  }
  const double result = a + step;
  return result;
}
