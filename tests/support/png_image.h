#pragma once

#include <string>

namespace varrowen {

// A PNG file of `width` × `height` pixels of one colour (8-bit RGB): an image whose size tells
// it apart from the others of a page once it is read back out of a PDF.
std::string solid_png(int width, int height);
// The same in the colour `rgb` (0xRRGGBB): an image told apart by its colour on a screen.
std::string solid_png(int width, int height, unsigned rgb);

}  // namespace varrowen
