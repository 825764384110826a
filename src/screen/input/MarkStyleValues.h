#pragma once

#include <string_view>

namespace pv {

// Whether a chip mark's value is one value of its own kind, so that it can
// be put into one style declaration and set nothing but its own property: no
// ";" or braces that would start another declaration, no url() or other
// function that would reach out.

// "#rgb", "#rrggbb" (with or without alpha), a colour name, or rgb(),
// rgba(), hsl(), hsla(), hwb(), lab(), lch(), oklab() or oklch() of numbers.
bool isColourValue(std::string_view value);
// A non-negative number with a unit (px, pt, em, %, ...), or a size keyword
// (small, x-large, larger, ...).
bool isFontSizeValue(std::string_view value);
// normal, bold, bolder, lighter, or a number from 1 to 1000.
bool isFontWeightValue(std::string_view value);
// A comma-separated list of family names, each quoted or plain words.
bool isFontFamilyValue(std::string_view value);

}  // namespace pv
