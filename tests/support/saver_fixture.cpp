#include "support/saver_fixture.h"

#include <cstdio>
#include <fstream>
#include <vector>

#include "core/file_reading.h"

namespace varrowen {

namespace fs = std::filesystem;

SaverFixture::SaverFixture() {
  start_with(Settings{});
}

void SaverFixture::start_with(Settings settings) {
  LoopbackApp::start_with(std::move(settings));
  app->converter.engine.time_limit = std::chrono::seconds(60);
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
  return read_file(app->failures.file()).value_or("");
}

std::string SaverFixture::read_output(const std::string& name) const {
  return read_file(app->output_dir() / name).value_or("");
}

std::string stand_in::one_page_pdf() {
  const std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>"};
  std::string pdf = "%PDF-1.4\n";
  std::string xref = "xref\n0 4\n0000000000 65535 f \n";
  for (std::size_t i = 0; i < objects.size(); ++i) {
    char entry[32];
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", pdf.size());
    xref += entry;
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  pdf += xref + "trailer\n<< /Size 4 /Root 1 0 R >>\nstartxref\n" + std::to_string(pdf.size()) +
         "\n%%EOF\n";
  return pdf;
}

std::string stand_in::prints_one_page_pdf() {
  std::string format;  // for printf: "%" doubled, line breaks escaped
  for (const char c : one_page_pdf())
    format += c == '%' ? "%%" : c == '\n' ? "\\n" : std::string(1, c);
  return "printf '" + format + "'";
}

}  // namespace varrowen
