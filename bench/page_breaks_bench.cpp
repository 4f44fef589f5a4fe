// Where pages break: a long article with code blocks of many lengths and a long table, printed
// once under each engine; its pages, and the largest blank part at the foot of a page but the
// last (the lowest text of each page, from pdftotext -bbox). It prints figures; it judges
// nothing.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "bench_support.h"
#include "saver/converter.h"
#include "support/fixture_server.h"
#include "support/pdf_reading.h"
#include "support/temp_dir.h"

namespace varrowen {

namespace fs = std::filesystem;

namespace {

std::string article() {
  const std::string paragraph =
      "<p>这是一段用于测试分页的正文，混合 Latin text and 中文字符, long enough to wrap over "
      "several lines on the printed page, as an article's paragraphs do.</p>";
  std::string body = "<h1>分页测试 Page breaks</h1>";
  const int code_lines[] = {12, 70, 25, 110, 8, 45, 60, 15, 90, 30};
  int section = 0;
  for (const int lines : code_lines) {
    body += "<h2>Section " + std::to_string(++section) + "</h2>" + paragraph + paragraph;
    body += "<pre><code>";
    for (int i = 1; i <= lines; ++i)
      body += "for (int i = 0; i < " + std::to_string(i) + "; ++i) total += values[i];\n";
    body += "</code></pre>" + paragraph;
    if (section == 5) {
      body += "<table>";
      for (int row = 1; row <= 60; ++row)
        body += "<tr><td>row " + std::to_string(row) + "</td><td>value</td></tr>";
      body += "</table>";
    }
  }
  return "<html><head><meta charset=\"utf-8\"><title>分页</title></head><body>" + body +
         "</body></html>";
}

struct Layout {
  int pages = 0;
  double largest_blank = 0;  // of a page's height, pages but the last
  int at = 0;
};

// From pdftotext -bbox: each page's height and the foot of its lowest word.
Layout layout_of(const fs::path& pdf) {
  const std::string html = command_output({"/usr/bin/pdftotext", "-bbox", pdf.string(), "-"});
  const std::regex page(R"re(<page width="[0-9.]+" height="([0-9.]+)">)re");
  const std::regex word(R"re(yMax="([0-9.]+)")re");
  std::vector<std::pair<double, double>> pages;  // height, lowest text
  for (auto it = std::sregex_iterator(html.begin(), html.end(), page); it != std::sregex_iterator();
       ++it) {
    const auto start = static_cast<std::size_t>(it->position());
    const auto end = html.find("</page>", start);
    const std::string text = html.substr(start, end - start);
    double lowest = 0;
    for (auto w = std::sregex_iterator(text.begin(), text.end(), word); w != std::sregex_iterator();
         ++w)
      lowest = std::max(lowest, std::stod((*w)[1]));
    pages.emplace_back(std::stod((*it)[1]), lowest);
  }
  Layout layout;
  layout.pages = static_cast<int>(pages.size());
  for (std::size_t i = 0; i + 1 < pages.size(); ++i) {
    const double blank = 1 - pages[i].second / pages[i].first;
    if (blank > layout.largest_blank) {
      layout.largest_blank = blank;
      layout.at = static_cast<int>(i) + 1;
    }
  }
  return layout;
}

}  // namespace

}  // namespace varrowen

int main() {
  using namespace varrowen;
  FixtureServer site(FixtureServer::Scheme::http);
  FixtureReply reply;
  reply.body = article();
  site.serve("/article", reply);
  TempDir out, empty;
  std::printf("page breaks bench: a generated article of 10 code blocks (8-110 lines), a table\n");
  std::printf("load before: %s\n", bench::load_average().c_str());
  for (const auto choice : {EngineChoice::wkhtmltopdf, EngineChoice::chromium}) {
    const char* name = choice == EngineChoice::chromium ? "chromium" : "wkhtmltopdf";
    EngineSetup settings;
    settings.search_dir = empty.path();
    settings.engine.choice = choice;
    if (choice == EngineChoice::wkhtmltopdf && !find_converter(empty.path())) {
      std::printf("%s: not installed\n", name);
      continue;
    }
    const std::string file = std::string(name) + ".pdf";
    if (!convert_page(settings, site.base_url() + "/article", out.path(), file, "Page")) {
      std::printf("%s: not saved\n", name);
      continue;
    }
    const Layout layout = layout_of(out.path() / file);
    std::printf("%-12s %d pages; largest blank foot %.0f %% of a page (page %d)\n", name,
                layout.pages, 100 * layout.largest_blank, layout.at);
  }
  std::printf("load after: %s\n", bench::load_average().c_str());
  return 0;
}
