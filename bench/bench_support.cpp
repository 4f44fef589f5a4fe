/*
 * Runs processes, times them and prepares served pages for the benchmarks. A bench starts a Setup,
 * whose server hands out generated or fixture articles at the addresses its methods return, then
 * times work on them with seconds_since and reduces the samples with figures_of. The converter can
 * be run by itself as a baseline, and run_process measures a whole program from fork to exit.
 * QuietStdout keeps a command's output out of the report for as long as the object lives.
 */
#include "bench_support.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <numeric>
#include <stdexcept>
#include <system_error>

#include "engine/wkhtmltopdf_engine.h"
#include "saver/converter.h"
#include "support/files.h"
#include "support/search_services.h"

namespace varrowen {

namespace fs = std::filesystem;

namespace bench {

namespace {

double seconds_of(const timeval& t) {
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

}  // namespace

// The argument pointers are collected before the fork and point into argv's own strings. execv
// does not search the PATH, so argv must start with a path to the program; a relative one is
// resolved after the chdir, against cwd.
ProcessRun run_process(const std::vector<std::string>& argv, const std::filesystem::path& cwd) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const auto start = Clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_RDWR);
    // Exit status 126 means the child could not be set up, 127 that the program could not be
    // started. Both reach the caller as ordinary exit statuses.
    if (null < 0 || chdir(cwd.c_str()) != 0) _exit(126);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    execv(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  // ru_maxrss is in KiB, so dividing by 1024 gives MiB. A process ended by a signal has no exit
  // status and is reported as -1.
  return {seconds_since(start), seconds_of(usage.ru_utime) + seconds_of(usage.ru_stime),
          static_cast<double>(usage.ru_maxrss) / 1024.0,
          WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Takes the samples by value, so sorting leaves the caller's order alone. For 3, 1, 2, 10 the
// sorted middle pair is 2 and 3: median 2.5, sum 16, mean 4. No samples give a default Figures,
// which also avoids indexing an empty vector and dividing by zero.
Figures figures_of(std::vector<double> samples) {
  Figures f;
  if (samples.empty()) return f;
  std::sort(samples.begin(), samples.end());
  const size_t n = samples.size();
  f.median = n % 2 ? samples[n / 2] : (samples[n / 2 - 1] + samples[n / 2]) / 2;
  f.sum = std::accumulate(samples.begin(), samples.end(), 0.0);
  f.mean = f.sum / static_cast<double>(n);
  return f;
}

// The title goes into the markup unescaped, so it must not contain characters special to HTML.
// Every fourth section also gets a code block: ten paragraphs give two, after the 4th and the 8th.
std::string article_page(const std::string& title, int paragraphs) {
  std::string body = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + title +
                     "</title><style>body{font-family:sans-serif;margin:2em}"
                     "pre{background:#f4f4f4;padding:1em}</style></head><body><h1>" +
                     title + "</h1>";
  for (int i = 1; i <= paragraphs; ++i) {
    body += "<h2>第" + std::to_string(i) + "节 分段说明</h2><p>";
    body +=
        "这是一段用于性能测试的正文，内容包括网页转存、标题读取和 PDF 生成。"
        "The converter renders this paragraph with its mixed Chinese and Latin text, "
        "so that font lookup and line breaking cost what they cost on a real article. "
        "网络请求在本机回环地址上完成，因此测得的时间主要来自转换程序本身。";
    body += "</p>";
    if (i % 4 == 0) body += "<pre>int main() {\n  return 0;  // 示例代码\n}</pre>";
  }
  return body + "</body></html>";
}

fs::path converter_on_path() {
  // A folder that does not exist holds no converter, so the lookup falls through to the PATH.
  const auto found = find_converter("/nonexistent-varrowen-bench-dir");
  if (!found) throw std::runtime_error("wkhtmltopdf is not on the PATH");
  return *found;
}

bool run_converter_alone(const fs::path& converter, const PdfSettings& pdf,
                         const fs::path& style_sheet, const std::string& url,
                         const fs::path& output) {
  return run_converter(converter_command(converter, pdf, style_sheet, url, output), output,
                       std::chrono::minutes(5))
      .whole_pdf;
}

namespace {

Settings settings_for(const FixtureServer& server, Search search) {
  Settings settings = SearchServices::settings_for(server.base_url());
  // With its base address emptied the custom search is switched off, which leaves the site search
  // as the only source of links.
  if (search == Search::site_only) settings.search.custom_search_base.clear();
  return settings;
}

}  // namespace

Setup::Setup(Search search) {
  // Members are constructed before this body runs, so the server already has the base address that
  // the settings are built from.
  start_with(settings_for(server, search));
}

// Page and image are served under the same /pdf/ folder, and only the page's address is returned.
std::string Setup::serve_article_fixture(const std::filesystem::path& fixtures) {
  for (const char* name : {"current_article.html", "wide.png"}) {
    FixtureReply reply;
    reply.body = file_bytes(fixtures / name);
    reply.content_type = std::filesystem::path(name).extension() == ".png"
                             ? "image/png"
                             : "text/html; charset=utf-8";
    server.serve(std::string("/pdf/") + name, reply);
  }
  return server.base_url() + "/pdf/current_article.html";
}

std::string Setup::serve_article(const std::string& path, const std::string& title,
                                 int paragraphs) {
  FixtureReply reply;
  reply.body = article_page(title, paragraphs);
  server.serve(path, reply);
  return url(path);
}

QuietStdout::QuietStdout() {
  // Text buffered before this point belongs to the real output; unflushed, it would end up in
  // /dev/null after the switch.
  std::cout.flush();
  std::fflush(stdout);
  const int null = open("/dev/null", O_WRONLY);
  if (null == -1) throw std::system_error(errno, std::generic_category(), "/dev/null");
  saved_ = dup(STDOUT_FILENO);
  if (saved_ != -1) dup2(null, STDOUT_FILENO);
  close(null);
}

QuietStdout::~QuietStdout() {
  if (saved_ == -1) return;
  // Flushed while descriptor 1 still leads to /dev/null, so what was written in the quiet stretch
  // is dropped and does not appear once the output is restored.
  std::cout.flush();
  std::fflush(stdout);
  dup2(saved_, STDOUT_FILENO);
  close(saved_);
}

int count_of(const std::string& text, const std::string& needle) {
  int n = 0;
  // The search resumes one byte after each hit, so overlapping matches count: "aa" occurs twice in
  // "aaa".
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
  return n;
}

std::string load_average() {
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  in >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen + " (1, 5, 15 min)";
}

}  // namespace bench

}  // namespace varrowen
