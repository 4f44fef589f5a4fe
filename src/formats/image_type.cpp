#include "formats/image_type.h"

#include <cstddef>

namespace varrowen {

namespace {

bool at(std::string_view bytes, std::size_t offset, std::string_view magic) {
  return bytes.size() >= offset + magic.size() && bytes.substr(offset, magic.size()) == magic;
}

// An SVG file is XML text: after a byte order mark, white space, an XML declaration, comments
// and a document type declaration comes its <svg> root. Only the start is looked at.
bool is_svg(std::string_view bytes) {
  std::string_view text = bytes.substr(0, 4096);
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  for (int guard = 0; guard < 64; ++guard) {
    const std::size_t start = text.find_first_not_of(" \t\r\n");
    if (start == std::string_view::npos) return false;
    text.remove_prefix(start);
    std::string_view close;
    if (text.starts_with("<?")) {
      close = "?>";
    } else if (text.starts_with("<!--")) {
      close = "-->";
    } else if (text.starts_with("<!")) {
      close = ">";
    } else {
      return text.starts_with("<svg") && text.size() > 4 &&
             (text[4] == '>' || text[4] == ' ' || text[4] == '\t' || text[4] == '\r' ||
              text[4] == '\n' || text[4] == '/');
    }
    const std::size_t end = text.find(close);
    if (end == std::string_view::npos) return false;
    text.remove_prefix(end + close.size());
  }
  return false;
}

}  // namespace

std::optional<ImageType> sniff_image_type(std::string_view bytes) {
  if (at(bytes, 0, "\x89PNG\r\n\x1A\n")) return ImageType{"png", "image/png"};
  if (at(bytes, 0, "\xFF\xD8\xFF")) return ImageType{"jpg", "image/jpeg"};
  if (at(bytes, 0, "GIF87a") || at(bytes, 0, "GIF89a")) return ImageType{"gif", "image/gif"};
  if (at(bytes, 0, "RIFF") && at(bytes, 8, "WEBP")) return ImageType{"webp", "image/webp"};
  // An ISO base media file whose major brand is AVIF's (still image or sequence).
  if (at(bytes, 4, "ftypavif") || at(bytes, 4, "ftypavis")) return ImageType{"avif", "image/avif"};
  if (at(bytes, 0, "BM") && bytes.size() >= 26) return ImageType{"bmp", "image/bmp"};
  if (at(bytes, 0, std::string_view("\0\0\1\0", 4))) return ImageType{"ico", "image/x-icon"};
  if (is_svg(bytes)) return ImageType{"svg", "image/svg+xml"};
  return std::nullopt;
}

}  // namespace varrowen
