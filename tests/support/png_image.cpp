/*
 * Builds a one-colour PNG in memory. The image is one scan line repeated, deflated by zlib in one
 * go, and then wrapped with the header and an empty end marker into three chunks behind the PNG
 * signature. Each chunk is sealed with its own length and CRC, so a change to the header or pixel
 * layout needs no other bookkeeping.
 */
#include "support/png_image.h"

#include <zlib.h>

#include <cstdint>
#include <stdexcept>

namespace varrowen {

namespace {

// Most significant byte first, as PNG wants its numbers: 258 (0x102) goes out as 00 00 01 02.
void put_u32(std::string& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((value >> shift) & 0xff);
}

// A chunk: its length, its type and data, and the CRC of the type and data.
void put_chunk(std::string& out, const char* type, const std::string& data) {
  put_u32(out, static_cast<std::uint32_t>(data.size()));
  const std::string body = type + data;
  out += body;
  put_u32(out, static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()),
                                                static_cast<uInt>(body.size()))));
}

}  // namespace

std::string solid_png(int width, int height) {
  return solid_png(width, height, 0x20a040);
}

std::string solid_png(int width, int height, unsigned rgb) {
  // The upper bound also keeps the sizes within the casts below: 4096 rows of 1 + 3 * 4096 bytes
  // are 50,335,744 bytes.
  if (width <= 0 || height <= 0 || width > 4096 || height > 4096)
    throw std::invalid_argument("solid_png: a size of 1 to 4096 pixels");
  std::string header;
  put_u32(header, static_cast<std::uint32_t>(width));
  put_u32(header, static_cast<std::uint32_t>(height));
  // The length 5 is spelled out because the literal holds NUL bytes; without it the string would
  // end after the first two.
  header +=
      std::string("\x08\x02\x00\x00\x00", 5);  // 8 bits, RGB, deflate, no filter, no interlace
  // Each row: filter byte 0, then the pixels.
  const char pixel[] = {static_cast<char>((rgb >> 16) & 0xff), static_cast<char>((rgb >> 8) & 0xff),
                        static_cast<char>(rgb & 0xff)};
  std::string row(1, '\0');
  for (int x = 0; x < width; ++x) row.append(pixel, 3);
  std::string pixels;
  for (int y = 0; y < height; ++y) pixels += row;
  // compressBound gives the worst case to allocate; compress then overwrites size with the length
  // really used, and the resize below cuts the unused tail off.
  uLongf size = compressBound(static_cast<uLong>(pixels.size()));
  std::string packed(size, '\0');
  if (compress(reinterpret_cast<Bytef*>(packed.data()), &size,
               reinterpret_cast<const Bytef*>(pixels.data()),
               static_cast<uLong>(pixels.size())) != Z_OK)
    throw std::runtime_error("solid_png: compress failed");
  packed.resize(size);
  std::string png("\x89PNG\r\n\x1a\n", 8);
  put_chunk(png, "IHDR", header);
  put_chunk(png, "IDAT", packed);
  put_chunk(png, "IEND", {});
  return png;
}

}  // namespace varrowen
