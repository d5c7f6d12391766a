/*
 * Mixes two colours perceptually. Each colour is decoded from sRGB to linear light and converted
 * to Oklab. The two are interpolated component by component and converted back through the inverse
 * steps. Alpha is interpolated directly and bypasses the colour space.
 */
#include "core/ui/Ink.h"

#include <algorithm>
#include <cmath>

namespace ovrin::ink {

namespace {

struct Lab {
    double lightness, a, b;
};

// Undoes the sRGB transfer curve: a linear segment up to 0.04045, and the power curve above it.
double toLinear(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }

double toGamma(double c) {
    // Mixed colours can land slightly outside the sRGB gamut, so each channel is clamped back into
    // 0...1.
    const double gamma = c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1 / 2.4) - 0.055;
    return std::clamp(gamma, 0.0, 1.0);
}

Lab toOklab(Rgba colour) {
    const double r = toLinear(colour.red), g = toLinear(colour.green), b = toLinear(colour.blue);
    // Three weighted sums of the linear channels are each cube-rooted, then combined into
    // lightness and two opponent axes.
    const double l = std::cbrt(0.4122214708 * r + 0.5363325363 * g + 0.0514459929 * b);
    const double m = std::cbrt(0.2119034982 * r + 0.6806995451 * g + 0.1073969566 * b);
    const double s = std::cbrt(0.0883024619 * r + 0.2817188376 * g + 0.6299787005 * b);
    return {0.2104542553 * l + 0.7936177850 * m - 0.0040720468 * s,
            1.9779984951 * l - 2.4285922050 * m + 0.4505937099 * s,
            0.0259040371 * l + 0.7827717662 * m - 0.8086757660 * s};
}

Rgba fromOklab(Lab lab, double alpha) {
    // Cubing reverses the cube roots of toOklab before the linear channels are rebuilt.
    const double l = std::pow(lab.lightness + 0.3963377774 * lab.a + 0.2158037573 * lab.b, 3);
    const double m = std::pow(lab.lightness - 0.1055613458 * lab.a - 0.0638541728 * lab.b, 3);
    const double s = std::pow(lab.lightness - 0.0894841775 * lab.a - 1.2914855480 * lab.b, 3);
    return {toGamma(4.0767416621 * l - 3.3077115913 * m + 0.2309699292 * s),
            toGamma(-1.2684380046 * l + 2.6097574011 * m - 0.3413193965 * s),
            toGamma(-0.0041960863 * l - 0.7034186147 * m + 1.7076147010 * s), alpha};
}

double lerp(double from, double to, double amount) { return from + (to - from) * amount; }

}  // namespace

Rgba mix(Rgba from, Rgba to, double amount) {
    // Clamping makes an amount of 1.5 return `to` and a negative amount return `from`.
    amount = std::clamp(amount, 0.0, 1.0);
    const Lab a = toOklab(from), b = toOklab(to);
    return fromOklab({lerp(a.lightness, b.lightness, amount), lerp(a.a, b.a, amount), lerp(a.b, b.b, amount)},
                     lerp(from.alpha, to.alpha, amount));
}

}  // namespace ovrin::ink
