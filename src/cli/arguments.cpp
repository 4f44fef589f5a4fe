#include "cli/arguments.h"

#include <optional>

namespace varrowen {

namespace {

using Verb = Invocation::Verb;

UsageError needs_keyword_and_pages(std::string_view verb) {
  return {std::string(verb) + " 需要两个参数：关键词 页数"};
}

std::optional<Verb> verb_named(std::string_view word) {
  if (word == "save") return Verb::save;
  if (word == "search") return Verb::search;
  if (word == "batch") return Verb::batch;
  if (word == "retry") return Verb::retry;
  return std::nullopt;
}

// The options every command takes, as the help shows them.
std::string options_help() {
  return "选项：\n"
         "  -C 目录        在该目录中工作：使用其中的“CSDN”文件夹和 varrowen.ini\n"
         "                 （如 make -C、git -C）\n"
         "  -q, --quiet    只报告错误：标准输出不显示日志文字\n"
         "  -v, --verbose  每次转换失败都在标准错误写明原因（含转换器自己的错误信息）\n"
         "  -h, --help     显示说明\n"
         "  --             其后的参数都不是选项（如以“-”开头的关键词）\n";
}

// Reads the options among `args` into `invocation` and gives the other arguments in order.
std::variant<std::vector<std::string_view>, UsageError> take_options(
    std::span<const std::string_view> args, Invocation& invocation, bool& version) {
  std::vector<std::string_view> operands;
  bool quiet = false;
  bool verbose = false;
  bool options_ended = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (options_ended || arg == "-" || !arg.starts_with('-')) {
      operands.push_back(arg);
    } else if (arg == "--") {
      options_ended = true;
    } else if (arg == "-h" || arg == "--help") {
      invocation.help = true;
    } else if (arg == "--version") {
      version = true;
    } else if (arg == "--skip-saved") {
      invocation.skip_saved = true;
    } else if (arg == "--book") {
      invocation.book = true;
    } else if (arg == "-q" || arg == "--quiet") {
      quiet = true;
    } else if (arg == "-v" || arg == "--verbose") {
      verbose = true;
    } else if (arg == "-C" || arg == "--directory") {
      if (i + 1 == args.size()) return UsageError{std::string(arg) + " 需要一个目录"};
      invocation.directories.emplace_back(args[++i]);
    } else if (arg.starts_with("-C")) {
      invocation.directories.emplace_back(arg.substr(2));
    } else if (arg.starts_with("--directory=")) {
      invocation.directories.emplace_back(arg.substr(arg.find('=') + 1));
    } else {
      return UsageError{"未知的选项“" + std::string(arg) + "”"};
    }
  }
  if (quiet && verbose) return UsageError{"-q 与 -v 不能同时使用"};
  invocation.verbosity = quiet     ? Verbosity::quiet
                         : verbose ? Verbosity::verbose
                                   : Verbosity::normal;
  return operands;
}

}  // namespace

std::variant<Invocation, UsageError> parse_arguments(std::span<const std::string_view> args) {
  Invocation invocation;
  bool version = false;
  auto taken = take_options(args, invocation, version);
  if (auto* error = std::get_if<UsageError>(&taken)) return *error;
  const auto& operands = std::get<std::vector<std::string_view>>(taken);

  if (version) {
    if (!operands.empty() || invocation.help) return UsageError{"--version 不带参数"};
    invocation.verb = Verb::version;
    return invocation;
  }
  if (operands.empty()) {
    if (invocation.help) return invocation;  // the general help
    return UsageError{"缺少命令"};
  }
  const std::string_view word = operands.front();
  const std::optional<Verb> verb = verb_named(word);
  if (!verb) return UsageError{"未知的命令“" + std::string(word) + "”"};
  invocation.verb = *verb;
  if ((invocation.skip_saved || invocation.book) && *verb != Verb::batch)
    return UsageError{"--skip-saved 和 --book 只用于 batch"};
  if (invocation.help) return invocation;  // the command's help; its arguments do not matter

  const auto rest = std::span(operands).subspan(1);
  if (*verb == Verb::save) {
    if (rest.empty()) return UsageError{"save 需要至少一个网址（或 - 表示从标准输入读取）"};
    if (rest.size() == 1 && rest.front() == "-") {
      invocation.addresses_from_stdin = true;
    } else {
      for (const std::string_view address : rest) {
        if (address == "-") return UsageError{"save - 不能与网址同时给出"};
        invocation.addresses.emplace_back(address);
      }
    }
  } else if (*verb == Verb::retry) {
    if (!rest.empty()) return UsageError{"retry 不带参数"};
  } else {
    if (rest.size() != 2) return needs_keyword_and_pages(word);
    invocation.keyword = rest[0];
    invocation.pages = rest[1];
  }
  return invocation;
}

std::string command_line_usage() {
  return "用法：\n"
         "  varrowen                             打开窗口\n"
         "  varrowen [选项] save 网址…           单网页转存PDF：逐个转存每个网址\n"
         "  varrowen [选项] save -               同上，网址从标准输入读取，每行一个\n"
         "  varrowen [选项] search 关键词 页数   搜索结果：列出批量转存将转存的网页\n"
         "  varrowen [选项] batch [--skip-saved] [--book] 关键词 页数\n"
         "                                       批量转存PDF：转存搜索到的全部网页；--skip-saved\n"
         "                                       跳过“CSDN”中已转存的网页，--book 另存一个合集PDF\n"
         "  varrowen [选项] retry                重新转存上次运行未下载成功的网页\n"
         "  varrowen 命令 --help                 该命令的说明\n"
         "  varrowen --help | --version\n";
}

std::string command_line_help() {
  return command_line_usage() + "\n" + options_help() +
         "\n"
         "示例：\n"
         "  varrowen save https://blog.csdn.net/someone/article/details/123456\n"
         "  varrowen search \"ctf writeup\" 2\n"
         "  varrowen -C ~/pdfs batch \"ctf writeup\" 2\n"
         "  varrowen batch --skip-saved --book \"ctf writeup\" 2\n"
         "  varrowen retry\n"
         "\n"
         "PDF保存在当前目录（或 -C 给出的目录）下的“CSDN”文件夹中，未下载成功的网页记在其中的\n"
         "“未下载成功的网页.txt”；设置读自同一目录下的 varrowen.ini。标准输出与窗口的日志区\n"
         "显示的文字相同；放弃的网页在标准错误写明原因。\n"
         "\n"
         "退出状态：\n"
         "  0  全部网页已转存（search：全部标题已列出）\n"
         "  1  有网页未转存（三次下载失败、标题无法读取或“404”网页），或合集未能制作\n"
         "  2  用法错误，或输入被拒绝（关键词、页数或网址不正确）\n"
         "  3  任务因其他故障中止（如搜索服务不可用），原因写在标准错误\n"
         "  130/143  被 Ctrl-C（SIGINT）或 SIGTERM 中断\n"
         "  141  标准输出被关闭（如 | head）\n";
}

std::string command_help(Invocation::Verb verb) {
  switch (verb) {
    case Verb::save:
      return "用法：varrowen [选项] save 网址…\n"
             "      varrowen [选项] save -\n"
             "\n"
             "单网页转存PDF：读取每个网址的网页标题，把网页转存为“CSDN/标题.pdf”，逐个进行。\n"
             "每个网页最多尝试三次，三次都失败的记入“CSDN/未下载成功的网页.txt”。\n"
             "“-”表示从标准输入读取网址，每行一个，空行跳过。\n"
             "\n" +
             options_help() +
             "\n"
             "示例：\n"
             "  varrowen save https://blog.csdn.net/someone/article/details/123456\n"
             "  varrowen -q save - < 网址.txt\n"
             "\n"
             "退出状态：0 全部转存；1 有网页未转存；2 网址不正确或用法错误（多个网址取最大者）。\n";
    case Verb::search:
      return "用法：varrowen [选项] search 关键词 页数\n"
             "\n"
             "搜索结果：在CSDN博客中搜索关键词，共搜索“页数”页结果，列出批量转存将转存的网页\n"
             "（编号和标题），不转存任何网页。关键词和页数的要求与窗口中相同。\n"
             "\n" +
             options_help() +
             "\n"
             "示例：\n"
             "  varrowen search \"ctf writeup\" 2\n"
             "  varrowen search -- -O2 1          以“-”开头的关键词写在 -- 之后\n"
             "\n"
             "退出状态：0 全部标题已列出；1 有标题无法读取；2 关键词或页数不正确；3 "
             "搜索服务故障。\n";
    case Verb::batch:
      return "用法：varrowen [选项] batch [--skip-saved] [--book] 关键词 页数\n"
             "\n"
             "批量转存PDF：与 search 同样搜索，再把找到的网页逐个转存到“CSDN”文件夹，\n"
             "每个网页最多尝试三次，三次都失败的记入“CSDN/未下载成功的网页.txt”。\n"
             "  --skip-saved  跳过“CSDN”中已有PDF记录其网址的网页（不再请求、不再转换）\n"
             "  --book        批量转存后另存一个合集PDF“关键词（合集）.pdf”，每篇一个书签\n"
             "\n" +
             options_help() +
             "\n"
             "示例：\n"
             "  varrowen batch \"ctf writeup\" 2\n"
             "  varrowen -C ~/pdfs -q batch \"ctf writeup\" 2\n"
             "  varrowen batch --skip-saved --book \"ctf writeup\" 2\n"
             "\n"
             "退出状态：0 全部转存；1 有网页未转存或合集未能制作；2 关键词或页数不正确；\n"
             "3 搜索服务故障。\n";
    case Verb::retry:
      return "用法：varrowen [选项] retry\n"
             "\n"
             "重新转存上次运行记在“CSDN/未下载成功的网页.txt”中的网页，与 save 相同；\n"
             "仍未成功的记入新的列表。没有需要重试的网页时说明一行并以 0 退出。\n"
             "\n" +
             options_help() +
             "\n"
             "退出状态：0 全部转存（或没有需要重试的网页）；1 有网页未转存。\n";
    case Verb::help:
    case Verb::version:
      break;
  }
  return command_line_help();
}

std::string version_line() {
  return "Varrowen V" VARROWEN_VERSION "\n";
}

}  // namespace varrowen
