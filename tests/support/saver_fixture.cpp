#include "support/saver_fixture.h"

#include <fstream>

#include "support/files.h"

namespace fs = std::filesystem;

SaverFixture::SaverFixture() {
  fs::create_directories(work.path() / "CSDN");
  fs::create_directories(work.path() / "bin");
  start_with(Settings{});
}

void SaverFixture::start_with(Settings settings) {
  app = std::make_unique<AppState>(std::move(settings),
                                   TrustedAuthorities::with_extra_file(server.ca_file()),
                                   work.path() / "CSDN");
  app->converter.search_dir = work.path() / "bin";
  app->converter.time_limit = std::chrono::seconds(60);
  app->batch_pause = std::chrono::milliseconds(0);
}

void SaverFixture::use_stand_in_converter(const std::string& script_body) {
  const fs::path script = work.path() / "bin" / "wkhtmltopdf";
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
  return read_file(app->failures.file());
}

std::string SaverFixture::read_output(const std::string& name) const {
  return read_file(app->output_dir() / name);
}
