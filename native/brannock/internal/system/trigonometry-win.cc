// sin, cos and sincos for the Windows build. mingw-w64's own versions use the x87
// fsin/fcos instructions, whose built-in reduction by a 66-bit pi loses most
// digits near multiples of pi (sin(pi) comes out as 1.2246063538223773e-16
// instead of 1.2246467991473532e-16), so rotations by 180 degrees drift from
// what the Linux build answers. Here the argument is first reduced by a
// four-part pi/2 into [-pi/4, pi/4], where the instructions are exact to the
// last bit of a double.

#include <cmath>
#include <cstdint>

namespace {

// pi/2 as three doubles of 33 significant bits and a full-width tail, so
// that k * part is exact for |k| < 2^20 (double literals: each part must be
// exactly its 33-bit value).
constexpr long double kPio2Part1 = 1.57079632673412561417e+00;
constexpr long double kPio2Part2 = 6.07710050630396597660e-11;
constexpr long double kPio2Part3 = 2.02226624871116645580e-21;
constexpr long double kPio2Part4 = 8.47842766036889956997e-32;
constexpr double kTwoOverPi = 6.36619772367581382433e-01;
constexpr double kReducedRange = 1 << 20;

struct Reduced {
  long double r;
  unsigned quadrant;
};

Reduced reduce(double x) {
  double k = std::nearbyint(x * kTwoOverPi);
  long double kl = k;
  long double r = static_cast<long double>(x) - kl * kPio2Part1;
  r -= kl * kPio2Part2;
  r -= kl * kPio2Part3;
  r -= kl * kPio2Part4;
  auto n = static_cast<std::int64_t>(k);
  return {r, static_cast<unsigned>(n & 3)};
}

}  // namespace

extern "C" double sin(double x) {
  if (!std::isfinite(x)) return x - x;
  if (std::fabs(x) >= kReducedRange) return static_cast<double>(sinl(x));
  Reduced v = reduce(x);
  switch (v.quadrant) {
    case 0:
      return static_cast<double>(sinl(v.r));
    case 1:
      return static_cast<double>(cosl(v.r));
    case 2:
      return static_cast<double>(-sinl(v.r));
    default:
      return static_cast<double>(-cosl(v.r));
  }
}

extern "C" double cos(double x) {
  if (!std::isfinite(x)) return x - x;
  if (std::fabs(x) >= kReducedRange) return static_cast<double>(cosl(x));
  Reduced v = reduce(x);
  switch (v.quadrant) {
    case 0:
      return static_cast<double>(cosl(v.r));
    case 1:
      return static_cast<double>(-sinl(v.r));
    case 2:
      return static_cast<double>(-cosl(v.r));
    default:
      return static_cast<double>(sinl(v.r));
  }
}

// GCC joins a sin and a cos of one angle into this call.
extern "C" void sincos(double x, double* s, double* c) {
  *s = sin(x);
  *c = cos(x);
}
