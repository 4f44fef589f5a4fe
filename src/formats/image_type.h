#pragma once

#include <optional>
#include <string_view>

namespace varrowen {

// What an image's bytes say it is, whatever its address or the server claimed.
struct ImageType {
  std::string_view extension;  // without the dot: "png"
  std::string_view mime;       // "image/png"
};

// The type read from the first bytes (PNG, JPEG, GIF, WebP, AVIF, BMP, ICO, SVG); nothing for
// bytes that are none of these, such as an error page served in an image's place.
std::optional<ImageType> sniff_image_type(std::string_view bytes);

}  // namespace varrowen
