// A stand-in blog platform on loopback for trying the window by hand:
//   demo_site DIR [SECONDS]
// serves both search services and a handful of blog pages over HTTPS, writes DIR/varrowen.ini
// and DIR/demo-ca.pem pointing the program at it, prints the base URL and serves until
// SIGINT/SIGTERM or SECONDS (default 600) have passed.
#include <signal.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "support/fixture_server.h"
#include "support/search_services.h"

namespace varrowen {

namespace {

struct BlogPage {
  std::string path;
  std::string title;
  int status = 200;
};

// A 2-page search: site-search links and custom-search links on each page, one address found
// twice, a page titled "404", one with an emoji, and a relative link that cannot be read.
const std::vector<BlogPage> kPages = {
    {"/u/article/details/1001", "C++ 中文字符串处理入门-CSDN博客"},
    {"/u/article/details/1002", "现代C++笔记😀第一篇-CSDN博客"},
    {"/u/article/details/1003", "宽字符与UTF-8转换详解-CSDN博客"},
    {"/u/article/details/1004", "Qt界面中文显示问题汇总-CSDN博客"},
    {"/u/article/details/1005", "CMake构建与中文路径-CSDN博客"},
    {"/u/article/details/1006", "404", 404},
    {"/u/article/details/1007", "C++20新特性一览-CSDN博客"},
};

FixtureReply page_reply(const std::string& title, int status = 200) {
  FixtureReply reply;
  reply.status = status;
  reply.body =
      "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + title +
      "</title></head><body><h1>" + title +
      "</h1><p>这是一篇用于演示的博客文章，正文包含中文字符、English words 和数字 12345。</p>"
      "<p>网页转存为PDF后，中文应当正常显示，而不是空白方框。</p></body></html>";
  return reply;
}

// Blocked so that sigtimedwait can take them and the servers shut down through destructors.
sigset_t stop_signals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

}  // namespace

}  // namespace varrowen

int main(int argc, char** argv) {
  using namespace varrowen;
  if (argc < 2) {
    std::cerr << "usage: demo_site DIR [SECONDS]\n";
    return 2;
  }
  const std::filesystem::path dir = argv[1];
  const long seconds = argc > 2 ? std::strtol(argv[2], nullptr, 10) : 600;
  const sigset_t signals = stop_signals();
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);  // before the server starts its threads

  FixtureServer server;
  SearchServices search(server);
  const std::string base = server.base_url();
  for (const BlogPage& page : kPages) server.serve(page.path, page_reply(page.title, page.status));
  server.serve("/single", page_reply("单网页示例：Varrowen 演示页面"));

  auto link = [&](size_t i) { return base + kPages[i].path; };
  search.site_pages["1"] = SearchServices::result_page({link(0), link(1), link(2)});
  search.custom_json["0"] = SearchServices::block_data({link(3), link(0)});
  search.site_pages["2"] = SearchServices::result_page({link(4), link(5), "/relative"});
  search.custom_json["1"] = SearchServices::block_data({link(6)});

  std::filesystem::create_directories(dir);
  std::filesystem::copy_file(server.ca_file(), dir / "demo-ca.pem",
                             std::filesystem::copy_options::overwrite_existing);
  std::ofstream(dir / "varrowen.ini")
      << "[search]\n"
      << "search_origin = " << base << "\n"
      << "custom_search_base = " << base << SearchServices::kCustomSearchPrefix << "\n"
      << "custom_search_id = " << SearchServices::kEngineId << "\n"
      << "custom_search_token = " << SearchServices::kToken << "\n"
      << "blog_domain = blog.csdn.net\n\n"
      << "[network]\n"
      << "ca_bundle = demo-ca.pem\n";
  std::cout << base << std::endl;

  const timespec limit{static_cast<time_t>(seconds), 0};
  sigtimedwait(&signals, nullptr, &limit);
  return 0;
}
