#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/loopback_app.h"

namespace varrowen {

// The loopback server, folders and shared state of LoopbackApp, with default settings, no
// pause between the pages of a batch and a converter time limit that a loaded machine meets.
class SaverFixture : public ::testing::Test, public LoopbackApp {
 protected:
  SaverFixture();

  // Builds the shared state anew with these settings, as start-up would.
  void start_with(Settings settings);

  // Puts a stand-in converter script (a POSIX sh body) where the converter is looked for first.
  void use_stand_in_converter(const std::string& script_body);
  // Serves an HTML page with the given <title> at `path` and returns its address.
  std::string serve_page(const std::string& path, const std::string& title, int status = 200);

  std::string failure_list_bytes() const;
  bool output_exists(const std::string& name) const {
    return std::filesystem::exists(app->output_dir() / name);
  }
  std::string read_output(const std::string& name) const;
};

// Converter stand-ins for provoking failures.
namespace stand_in {
// A shell command writing one_page_pdf() (support/minimal_pdf.h) to standard output.
std::string prints_one_page_pdf();
inline const std::string kPrintsPdf = prints_one_page_pdf();
inline const std::string kAlwaysFails = "exit 1\n";
// Writes a PDF into its last argument (the output) and exits with success.
inline const std::string kWritesPdf = "for last; do :; done\n" + kPrintsPdf + " > \"$last\"\n";
// Fails on its first run, then writes a PDF: counts its runs in a file beside itself.
inline const std::string kFailsOnce =
    "runs=\"$(dirname \"$0\")/runs\"\nn=$(cat \"$runs\" 2>/dev/null || echo 0)\n"
    "echo $((n + 1)) > \"$runs\"\n[ \"$n\" -ge 1 ] || exit 1\n" +
    kWritesPdf;
}  // namespace stand_in

}  // namespace varrowen
