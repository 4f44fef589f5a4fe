/*
 * Packs a text into a blob and unpacks it again inside SQL. The writer puts the uncompressed
 * length ahead of the zlib data, and the SQL function uses it to size its buffer before inflating.
 * Both sides must agree on this layout, or blobs already stored turn into NULL.
 */
#include "archive/stored_text.h"

#include <zlib.h>

#include <cstdint>

#include "archive/page_text.h"
#include "archive/sqlite_handles.h"

namespace varrowen {

namespace {

constexpr std::size_t kLengthBytes = 4;

void page_text(sqlite3_context* context, int, sqlite3_value** arguments) {
  const auto* bytes = static_cast<const unsigned char*>(sqlite3_value_blob(arguments[0]));
  const auto size = static_cast<std::size_t>(sqlite3_value_bytes(arguments[0]));
  if (bytes == nullptr || size < kLengthBytes) return sqlite3_result_null(context);
  std::uint32_t length = 0;
  // Lowest byte first, whatever the machine's own order: bytes 2C 01 00 00 give 44 + 256 = 300.
  for (std::size_t i = 0; i < kLengthBytes; ++i) length |= std::uint32_t{bytes[i]} << (8 * i);
  // Never more than the index ever stores: a damaged length asks for no huge buffer.
  if (length > 2 * kMaxIndexedTextBytes) return sqlite3_result_null(context);
  std::string text(length, '\0');
  // Holds the buffer's capacity going in and the count of inflated bytes coming out, so a stream
  // shorter than its recorded length is caught below.
  uLongf written = length;
  if (uncompress(reinterpret_cast<Bytef*>(text.data()), &written, bytes + kLengthBytes,
                 static_cast<uLong>(size - kLengthBytes)) != Z_OK ||
      written != length) {
    return sqlite3_result_null(context);
  }
  sqlite3_result_text(context, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

}  // namespace

std::string stored_text(std::string_view text) {
  // The worst-case compressed size, so that compress2 cannot run out of room; it then sets `size`
  // to what it really used, and the resize trims the rest.
  uLongf size = compressBound(static_cast<uLong>(text.size()));
  std::string stored(kLengthBytes + size, '\0');
  const auto length = static_cast<std::uint32_t>(text.size());
  for (std::size_t i = 0; i < kLengthBytes; ++i)
    stored[i] = static_cast<char>((length >> (8 * i)) & 0xFF);
  if (compress2(reinterpret_cast<Bytef*>(stored.data() + kLengthBytes), &size,
                reinterpret_cast<const Bytef*>(text.data()), static_cast<uLong>(text.size()),
                Z_DEFAULT_COMPRESSION) != Z_OK) {
    throw std::bad_alloc();
  }
  stored.resize(kLengthBytes + size);
  return stored;
}

void register_page_text_function(sqlite3* db) {
  // Registered for exactly one argument, so page_text may read arguments[0] unchecked.
  // SQLITE_DETERMINISTIC holds because the result depends on the blob alone.
  check_sqlite(db, sqlite3_create_function_v2(db, "page_text", 1,
                                              SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS,
                                              nullptr, page_text, nullptr, nullptr, nullptr));
}

}  // namespace varrowen
