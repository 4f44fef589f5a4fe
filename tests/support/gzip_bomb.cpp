/*
 * Compresses many copies of a piece by feeding zlib the same block again and again, so memory
 * grows with the block and the compressed result, not with the inflated size.
 */
#include "support/gzip_bomb.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <stdexcept>

namespace varrowen {

std::string gzip_of_repeated(const std::string& piece, long repeat) {
  z_stream stream{};
  constexpr int kGzipWindow = 15 + 16;  // 15-bit window, gzip wrapper
  if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, kGzipWindow, 9, Z_DEFAULT_STRATEGY) !=
      Z_OK)
    throw std::runtime_error("deflateInit2 failed");
  constexpr long kPiecesPerBlock = 16384;
  std::string block;
  for (long i = 0; i < kPiecesPerBlock; ++i) block += piece;
  std::string out;
  std::array<char, 65536> buffer;
  // A repeat of 40000 takes rounds of 16384, 16384 and 7232 copies, and only the last passes
  // Z_FINISH.
  for (long done = 0; done < repeat;) {
    const long count = std::min(kPiecesPerBlock, repeat - done);
    done += count;
    stream.next_in = reinterpret_cast<Bytef*>(block.data());
    stream.avail_in = static_cast<uInt>(static_cast<size_t>(count) * piece.size());
    const int flush = done == repeat ? Z_FINISH : Z_NO_FLUSH;
    // A completely filled buffer means zlib may hold more output, so it is called until it leaves
    // room.
    do {
      stream.next_out = reinterpret_cast<Bytef*>(buffer.data());
      stream.avail_out = static_cast<uInt>(buffer.size());
      deflate(&stream, flush);
      out.append(buffer.data(), buffer.size() - stream.avail_out);
    } while (stream.avail_out == 0);
  }
  deflateEnd(&stream);
  return out;
}

}  // namespace varrowen
