/*
 * Builds the help, usage and version texts. The texts are literals with names in braces, which
 * filled() replaces by asking value_of(), so file names, the number of attempts and the exit
 * statuses come from the constants the program itself uses. The usage opens the general help, and
 * the options block is shared by the general help and the help of each command. Each part is
 * filled before the parts are joined, so a joined text must not be filled again.
 */
#include "cli/help.h"

#include <signal.h>

#include <array>
#include <stdexcept>
#include <string_view>

#include "cli/exit_status.h"
#include "commands/outcome.h"
#include "commands/page_saver.h"
#include "core/program_files.h"

namespace varrowen {

namespace {

using Verb = Invocation::Verb;

// A count as a Chinese sentence says it before a measure word ("三次", "两次"); digits past ten.
std::string chinese_count(int count) {
  static constexpr std::array<std::string_view, 11> kNumerals = {"零", "一", "两", "三", "四", "五",
                                                                 "六", "七", "八", "九", "十"};
  // The table covers 0 to 10, so 3 gives "三" while 11 and -1 come back as digits. A negative count
  // is ruled out before the cast to an unsigned index.
  if (count < 0 || static_cast<std::size_t>(count) >= kNumerals.size())
    return std::to_string(count);
  return std::string(kNumerals[static_cast<std::size_t>(count)]);
}

std::string status(Outcome outcome) {
  return std::to_string(static_cast<int>(outcome));
}

// What "{name}" in a help text stands for.
std::string value_of(std::string_view name) {
  // A name used in braces in a text below needs a line here. The file and folder names come from
  // the same constants that the commands open, so renaming one there changes the help with it.
  if (name == "folder") return std::string(kOutputDirName);
  if (name == "failure_list") return std::string(kFailureListName);
  if (name == "settings") return std::string(kSettingsFileName);
  if (name == "index") return std::string(kIndexFileName);
  // The texts put the measure word "次" straight after this value, which is why it is spelled as a
  // numeral and 2 becomes "两".
  if (name == "attempts") return chinese_count(kPageAttempts);
  if (name == "done") return status(Outcome::done);
  if (name == "missed") return status(Outcome::missed);
  if (name == "refused") return status(Outcome::refused);
  if (name == "failed") return std::to_string(kFailed);
  // By ended_by_signal, SIGINT (2) gives 130, SIGTERM (15) gives 143 and SIGPIPE (13) gives 141.
  if (name == "interrupted") return std::to_string(ended_by_signal(SIGINT));
  if (name == "terminated") return std::to_string(ended_by_signal(SIGTERM));
  if (name == "output_closed") return std::to_string(ended_by_signal(SIGPIPE));
  // A misspelt name compiles and throws only when its text is built, so a changed text has to be
  // printed once to be checked.
  throw std::logic_error("help text: nothing stands for {" + std::string(name) + "}");
}

// `text` with each "{name}" replaced by its value; the texts hold no other braces.
std::string filled(std::string_view text) {
  std::string out;
  // The loop ends only by a return or a throw. For "a{done}b", open is 1 and close is 6: "a" is
  // copied, the value of "done" follows, and at becomes 7, from where the final "b" is copied. An
  // inserted value goes to out and is not searched for braces itself.
  for (std::size_t at = 0;;) {
    const std::size_t open = text.find('{', at);
    if (open == std::string_view::npos) return out.append(text.substr(at));
    const std::size_t close = text.find('}', open);
    if (close == std::string_view::npos) throw std::logic_error("help text: an unclosed \"{\"");
    out.append(text.substr(at, open - at));
    out.append(value_of(text.substr(open + 1, close - open - 1)));
    at = close + 1;
  }
}

// The texts below are kept one source line to a printed line, so that they read as printed.
// clang-format off

// The options every command takes, as the help shows them.
std::string options_help() {
  // Options that belong to a single command, such as --book or --json, are described in that
  // command's own help. Those here that only some commands take name them in their text, and that
  // list has to agree with the checks in parse_arguments.
  return filled(
      "选项：\n"
      "  -C 目录        在该目录中工作：使用其中的“{folder}”文件夹和 {settings}\n"
      "                 （如 make -C、git -C）\n"
      "  -q, --quiet    只报告错误：标准输出不显示日志文字\n"
      "  -v, --verbose  每次转换失败都在标准错误写明原因（含转换器自己的错误信息），\n"
      "                 搜索在哪一结果页因无结果而提前停止\n"
      "  --format 列表  save、batch、retry 保存的格式，逗号分隔：pdf、markdown、html、epub\n"
      "                 （默认见 {settings} 的 [output] formats；markdown、html、epub 需 Chromium）\n"
      "  --reader 方式  save、batch、retry 保存网页的哪一部分（各格式相同，需 Chromium）：\n"
      "                 auto 像文章的网页只存正文（标题、作者、日期、正文），其余存整页；\n"
      "                 article 总是只存正文；whole 总是存整页\n"
      "                 （默认见 {settings} 的 [output] reader；wkhtmltopdf 总是存整页）\n"
      "  -h, --help     显示说明\n"
      "  --             其后的参数都不是选项（如以“-”开头的关键词）\n");
}

}  // namespace

// Also printed alone, on standard error, after a usage error, so it has to make sense without the
// options and examples that follow it in the general help.
std::string command_line_usage() {
  return filled(
      "用法：\n"
      "  varrowen                             打开窗口\n"
      "  varrowen [选项] save 网址…           单网页转存PDF：逐个转存每个网址\n"
      "  varrowen [选项] save -               同上，网址从标准输入读取，每行一个\n"
      "  varrowen [选项] search 关键词 页数   搜索结果：列出批量转存将转存的网页\n"
      "  varrowen [选项] batch [--skip-saved] [--book] 关键词 页数\n"
      "                                       批量转存PDF：转存搜索到的全部网页；--skip-saved\n"
      "                                       跳过“{folder}”中已转存的网页，--book 另存一个合集PDF\n"
      "  varrowen [选项] retry                重新转存上次运行未下载成功的网页\n"
      "  varrowen [选项] find [--json] [--limit N] 查询…\n"
      "                                       在“{folder}”中已转存的网页里查找\n"
      "  varrowen [选项] index                为“{folder}”中已有的网页重新建立索引\n"
      "  varrowen 命令 --help                 该命令的说明\n"
      "  varrowen --help | --version\n");
}

std::string command_line_help() {
  // The first two parts arrive already filled; this call of filled() covers only the literals
  // inside its own parentheses. The same holds for the joins in command_help.
  return command_line_usage() + "\n" + options_help() + filled(
      "\n"
      "示例：\n"
      "  varrowen save https://blog.csdn.net/someone/article/details/123456\n"
      "  varrowen search \"ctf writeup\" 2\n"
      "  varrowen -C ~/pdfs batch \"ctf writeup\" 2\n"
      "  varrowen batch --skip-saved --book \"ctf writeup\" 2\n"
      "  varrowen retry\n"
      "  varrowen find nginx rewrite\n"
      "  varrowen find \"Linux 内核\" site:blog.csdn.net after:2026-01-01\n"
      "\n"
      "PDF保存在当前目录（或 -C 给出的目录）下的“{folder}”文件夹中，未下载成功的网页记在其中的\n"
      "“{failure_list}”；设置读自同一目录下的 {settings}。标准输出与窗口的日志区\n"
      "显示的文字相同；放弃的网页在标准错误写明原因。\n"
      "\n"
      "退出状态：\n"
      "  {done}  全部网页已转存（search：全部标题已列出）\n"
      "  {missed}  有网页未转存（{attempts}次下载失败、标题无法读取或“404”网页），或合集未能制作\n"
      "  {refused}  用法错误，或输入被拒绝（关键词、页数或网址不正确）\n"
      "  {failed}  任务因其他故障中止（如搜索服务不可用），原因写在标准错误\n"
      "  {interrupted}/{terminated}  被 Ctrl-C（SIGINT）或 SIGTERM 中断\n"
      "  {output_closed}  标准输出被关闭（如 | head）\n");
}

std::string command_help(Verb verb) {
  // There is no default case, so a compiler that warns about unhandled enumerators points out a
  // new Verb that lacks a help text here.
  switch (verb) {
    case Verb::save:
      // The last line promises the largest status when several addresses are given; that is the
      // std::max over the addresses in run().
      return filled(
          "用法：varrowen [选项] save 网址…\n"
          "      varrowen [选项] save -\n"
          "\n"
          "单网页转存PDF：读取每个网址的网页标题，把网页转存为“{folder}/标题.pdf”，逐个进行。\n"
          "每个网页最多尝试{attempts}次，{attempts}次都失败的记入“{folder}/{failure_list}”。\n"
          "“-”表示从标准输入读取网址，每行一个，空行跳过。\n"
          "\n") + options_help() + filled(
          "\n"
          "示例：\n"
          "  varrowen save https://blog.csdn.net/someone/article/details/123456\n"
          "  varrowen -q save - < 网址.txt\n"
          "\n"
          "退出状态：{done} 全部转存；{missed} 有网页未转存；{refused} 网址不正确或用法错误（多个网址取最大者）。\n");
    case Verb::search:
      // The "--" example relies on take_options: without "--", "-O2" would be refused as an
      // unknown option.
      return filled(
          "用法：varrowen [选项] search 关键词 页数\n"
          "\n"
          "搜索结果：在CSDN博客中搜索关键词，共搜索“页数”页结果，列出批量转存将转存的网页\n"
          "（编号和标题），不转存任何网页。关键词和页数的要求与窗口中相同。\n"
          "\n") + options_help() + filled(
          "\n"
          "示例：\n"
          "  varrowen search \"ctf writeup\" 2\n"
          "  varrowen search -- -O2 1          以“-”开头的关键词写在 -- 之后\n"
          "\n"
          "退出状态：{done} 全部标题已列出；{missed} 有标题无法读取；{refused} 关键词或页数不正确；{failed} 搜索服务故障。\n");
    case Verb::batch:
      // The two options explained here are refused by parse_arguments for the other commands.
      return filled(
          "用法：varrowen [选项] batch [--skip-saved] [--book] 关键词 页数\n"
          "\n"
          "批量转存PDF：与 search 同样搜索，再把找到的网页逐个转存到“{folder}”文件夹，\n"
          "每个网页最多尝试{attempts}次，{attempts}次都失败的记入“{folder}/{failure_list}”。\n"
          "  --skip-saved  跳过“{folder}”中已有PDF记录其网址的网页（不再请求、不再转换）\n"
          "  --book        批量转存后另存一个合集PDF“关键词（合集）.pdf”，每篇一个书签\n"
          "\n") + options_help() + filled(
          "\n"
          "示例：\n"
          "  varrowen batch \"ctf writeup\" 2\n"
          "  varrowen -C ~/pdfs -q batch \"ctf writeup\" 2\n"
          "  varrowen batch --skip-saved --book \"ctf writeup\" 2\n"
          "\n"
          "退出状态：{done} 全部转存；{missed} 有网页未转存或合集未能制作；{refused} 关键词或页数不正确；\n"
          "{failed} 搜索服务故障。\n");
    case Verb::retry:
      // The exit with done for an empty list happens in run_command_line, before start-up, so the
      // retry run itself does not begin.
      return filled(
          "用法：varrowen [选项] retry\n"
          "\n"
          "重新转存上次运行记在“{folder}/{failure_list}”中的网页，与 save 相同；\n"
          "仍未成功的记入新的列表。没有需要重试的网页时说明一行并以 {done} 退出。\n"
          "\n") + options_help() + filled(
          "\n"
          "退出状态：{done} 全部转存（或没有需要重试的网页）；{missed} 有网页未转存。\n");
    case Verb::find:
      // Several details are typed by hand and have to follow the code: the default of 20 is
      // Invocation::limit, the JSON keys are those print_json writes, and the bold or ** marks are
      // those print_text chooses by whether standard output is a terminal.
      return filled(
          "用法：varrowen [选项] find [--json] [--limit N] 查询…\n"
          "\n"
          "在“{folder}”中已转存的网页里查找（标题、正文、网址和网站），最匹配的在前。每个结果\n"
          "列出标题、转存时间、网站、已保存的文件（PDF、Markdown、HTML）和一行摘录，\n"
          "摘录中找到的词在终端上以粗体显示，否则以 ** 标出。\n"
          "查询由词组成，各词都须出现：\n"
          "  词               中文词不论几个字都在连续的中文里查找；不分大小写，全角半角相同\n"
          "  \"一个短语\"       各词紧挨着、按此顺序出现\n"
          "  -词              不含该词的网页（-\"短语\" 亦可）\n"
          "  site:网站        转存自该网站或其子域名（site:csdn.net 含 blog.csdn.net）\n"
          "  title:词         标题中含该词（title:\"短语\" 亦可）\n"
          "  after:YYYY-MM-DD   该日或之后转存；before:YYYY-MM-DD   该日之前转存\n"
          "查询总是当作文字：引号、*、NEAR 等不是特殊语法。以“-”开头的词写在 -- 之后，\n"
          "或把整个查询写在一个引号里。\n"
          "  --json     每个结果一行 JSON（title、saved、site、url、files、snippet、matches）\n"
          "  --limit N  最多列出 N 个结果（默认 20）\n"
          "  -q         不列出结果，只以退出状态回答（如 grep -q）\n"
          "索引是“{folder}/{index}”，每转存一个网页即更新；文件已删除的网页不再列出。\n"
          "\n") + options_help() + filled(
          "\n"
          "示例：\n"
          "  varrowen find nginx rewrite\n"
          "  varrowen find 调度器 title:Linux -- -windows\n"
          "  varrowen find --json --limit 5 \"c++ 模板\"\n"
          "\n"
          "退出状态：{done} 找到网页；{missed} 没有找到；{refused} 查询不正确（如日期格式错误）或用法错误；\n"
          "{failed} 索引无法打开或建立。\n");
    case Verb::index:
      // run_index also answers done when the output folder does not exist; it then says so and
      // builds no index.
      return filled(
          "用法：varrowen [选项] index\n"
          "\n"
          "按“{folder}”中现有的文件重新建立索引“{folder}/{index}”：每个网页读其 Markdown，\n"
          "没有 Markdown 时读 PDF 自身的文字，再没有时读 HTML；文件已删除的网页从索引中移除。\n"
          "早先版本或 wkhtmltopdf 转存的 PDF 由此也能查找。损坏的索引文件被移到一旁，重新建立。\n"
          "\n") + options_help() + filled(
          "\n"
          "退出状态：{done} 索引已建立；{failed} 索引无法建立。\n");
    case Verb::help:
    case Verb::version:
      break;
  }
  // Reached for help and version, which have no text of their own; the other cases return from
  // inside the switch.
  return command_line_help();
}

// clang-format on

std::string version_line() {
  // VARROWEN_VERSION has to be defined as a string literal, because the compiler joins it with the
  // literals beside it; a bare number would not compile.
  return "Varrowen V" VARROWEN_VERSION "\n";
}

}  // namespace varrowen
