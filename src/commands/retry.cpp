/*
 * Turns the failure list in an output folder into addresses for another attempt. The list is read
 * under a size bound, a refusal becomes either an empty result or an exception carrying a message
 * for the user, and accepted text goes to failure_list_addresses.
 */
#include "commands/retry.h"

#include <stdexcept>

#include "core/byte_count.h"
#include "core/file_reading.h"
#include "core/program_files.h"
#include "saver/failure_list.h"

namespace varrowen {

namespace {
// Records of about 200 bytes: far more pages than any run gives up.
constexpr std::size_t kMaxFailureListBytes = 16 * 1024 * 1024;
}  // namespace

std::vector<std::string> addresses_to_retry(const std::filesystem::path& output_dir) {
  const std::filesystem::path list = output_dir / std::string(kFailureListName);
  auto read = read_plain_file(list, kMaxFailureListBytes);
  if (const auto* refused = std::get_if<FileRefusal>(&read)) {
    // A missing list simply means nothing to retry; the other refusals throw, so they cannot be
    // mistaken for it.
    if (refused->kind == FileRefusal::Kind::missing) return {};
    std::string why = refused->kind == FileRefusal::Kind::too_large
                          ? "超过 " + describe_bytes(kMaxFailureListBytes)
                      : refused->kind == FileRefusal::Kind::not_plain_file ? "不是普通文件"
                                                                           : "无法读取";
    if (!refused->detail.empty()) why += "（" + refused->detail + "）";
    throw std::runtime_error("“" + list.string() + "”" + why);
  }
  return failure_list_addresses(std::get<std::string>(read));
}

}  // namespace varrowen
