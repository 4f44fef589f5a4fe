#include "cli/arguments.h"

namespace {

using Verb = Invocation::Verb;

UsageError needs_keyword_and_pages(std::string_view verb) {
  return {std::string(verb) + " 需要两个参数：关键词 页数"};
}

}  // namespace

std::variant<Invocation, UsageError> parse_arguments(std::span<const std::string_view> args) {
  if (args.empty()) return UsageError{"缺少命令"};
  const std::string_view verb = args.front();
  const auto rest = args.subspan(1);
  Invocation invocation;
  if (verb == "--help" || verb == "-h" || verb == "--version") {
    if (!rest.empty()) return UsageError{std::string(verb) + " 不带参数"};
    invocation.verb = verb == "--version" ? Verb::version : Verb::help;
  } else if (verb == "save") {
    if (rest.empty()) return UsageError{"save 需要至少一个网址（或 - 表示从标准输入读取）"};
    invocation.verb = Verb::save;
    if (rest.size() == 1 && rest.front() == "-") {
      invocation.addresses_from_stdin = true;
    } else {
      for (const std::string_view address : rest) {
        if (address == "-") return UsageError{"save - 不能与网址同时给出"};
        invocation.addresses.emplace_back(address);
      }
    }
  } else if (verb == "retry") {
    if (!rest.empty()) return UsageError{"retry 不带参数"};
    invocation.verb = Verb::retry;
  } else if (verb == "search" || verb == "batch") {
    // The batch's options come before its keyword and page count.
    auto positional = rest;
    while (verb == "batch" && !positional.empty() &&
           (positional.front() == "--skip-saved" || positional.front() == "--book")) {
      (positional.front() == "--book" ? invocation.book : invocation.skip_saved) = true;
      positional = positional.subspan(1);
    }
    if (positional.size() != 2) return needs_keyword_and_pages(verb);
    invocation.verb = verb == "search" ? Verb::search : Verb::batch;
    invocation.keyword = positional[0];
    invocation.pages = positional[1];
  } else {
    return UsageError{"未知的命令“" + std::string(verb) + "”"};
  }
  return invocation;
}

std::string command_line_usage() {
  return "用法：\n"
         "  varrowen                      打开窗口\n"
         "  varrowen save 网址…           单网页转存PDF：逐个转存每个网址\n"
         "  varrowen save -               同上，网址从标准输入读取，每行一个\n"
         "  varrowen search 关键词 页数   搜索结果：列出批量转存将转存的网页\n"
         "  varrowen batch [--skip-saved] [--book] 关键词 页数\n"
         "                                批量转存PDF：转存搜索到的全部网页；--skip-saved 跳过\n"
         "                                “CSDN”中已转存的网页，--book 另存一个合集PDF\n"
         "  varrowen retry                重新转存上次运行未下载成功的网页\n"
         "  varrowen --help | --version\n";
}

std::string command_line_help() {
  return command_line_usage() +
         "\n"
         "示例：\n"
         "  varrowen save https://blog.csdn.net/someone/article/details/123456\n"
         "  varrowen search \"ctf writeup\" 2\n"
         "  varrowen batch \"ctf writeup\" 2\n"
         "  varrowen batch --skip-saved --book \"ctf writeup\" 2\n"
         "  varrowen retry\n"
         "\n"
         "PDF保存在当前目录下的“CSDN”文件夹中，未下载成功的网页记在其中的“未下载成功的网页.txt”；\n"
         "设置读自当前目录下的 varrowen.ini。标准输出与窗口的日志区显示的文字相同。\n"
         "\n"
         "退出状态：\n"
         "  0  全部网页已转存（search：全部标题已列出）\n"
         "  1  有网页未转存（三次下载失败、标题无法读取或“404”网页），或合集未能制作\n"
         "  2  用法错误，或输入被拒绝（关键词、页数或网址不正确）\n"
         "  3  任务因其他故障中止（如搜索服务不可用），原因写在标准错误\n"
         "  130/143  被 Ctrl-C（SIGINT）或 SIGTERM 中断\n";
}

std::string version_line() {
  return "Varrowen V" VARROWEN_VERSION "\n";
}
