/*
 * Layers test timings, a scripted converter and helpers for serving pages and reading results over
 * the loopback application, whose shared state the constructor builds at once.
 */
#include "support/saver_fixture.h"

#include <fstream>

#include "core/file_reading.h"
#include "support/minimal_pdf.h"

namespace varrowen {

namespace fs = std::filesystem;

SaverFixture::SaverFixture() {
  start_with(Settings{});
}

void SaverFixture::start_with(Settings settings) {
  // The base makes a new AppState on each call, so the timings below must be set again after it.
  LoopbackApp::start_with(std::move(settings));
  app->engines_setup.engine.time_limit = std::chrono::seconds(60);
  app->batch_pause = std::chrono::milliseconds(0);
}

void SaverFixture::use_stand_in_converter(const std::string& script_body) {
  const fs::path script = work.path() / "bin" / "wkhtmltopdf";
  // The temporary stream closes at the end of this statement, so the script is fully written
  // before anything runs it; the permissions then add the execute bit.
  std::ofstream(script) << "#!/bin/sh\n" << script_body;
  fs::permissions(script, fs::perms::owner_all);
}

std::string SaverFixture::serve_page(const std::string& path, const std::string& title,
                                     int status) {
  FixtureReply reply;
  reply.status = status;
  reply.body = "<html><head><meta charset=\"utf-8\"><title>" + title +
               "</title></head><body><p>正文 body</p></body></html>";
  server.serve(path, reply);
  return url(path);
}

std::string SaverFixture::failure_list_bytes() const {
  return read_file(app->failures.file()).value_or("");
}

std::string SaverFixture::read_output(const std::string& name) const {
  return read_file(app->output_dir() / name).value_or("");
}

std::string stand_in::prints_one_page_pdf() {
  std::string format;  // for printf: "%" doubled, line breaks escaped
  // The PDF's "%%EOF" is written as "%%%%EOF", which printf turns back. The single quotes hold
  // because the PDF contains no quote or backslash.
  for (const char c : one_page_pdf())
    format += c == '%' ? "%%" : c == '\n' ? "\\n" : std::string(1, c);
  return "printf '" + format + "'";
}

}  // namespace varrowen
