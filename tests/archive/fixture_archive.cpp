/*
 * Writes a small archive of made-up pages to disk as Markdown, HTML and PDF, so that tests can
 * index and query real files. `fixture_pages` holds the pages, and `write_fixture_page` writes
 * each in the formats its flags ask for, all under one stem. Title, address and saved time go into
 * every format, each in its own place: front matter, meta tags or the PDF's information
 * dictionary. Each file is put together in memory and written whole; the PDF is built by hand,
 * with its byte offsets counted along the way.
 */
#include "fixture_archive.h"

#include <cstdio>

#include "formats/front_matter.h"
#include "support/files.h"

namespace varrowen {

namespace {

// A PDF text string: UTF-16BE in hex with its byte order mark, as PDF writers put titles.
std::string pdf_text_string(const std::string& utf8) {
  // The mark comes first even for empty text, which gives `<FEFF>`.
  std::string hex = "<FEFF";
  for (std::size_t i = 0; i < utf8.size();) {
    // Plain `char` may be signed, and then bytes from 0x80 up would be negative and fail the
    // comparisons below.
    const auto byte = static_cast<unsigned char>(utf8[i]);
    char32_t c = byte;
    std::size_t length = 1;
    // The tests run from the highest lead byte down, because a four-byte lead also passes the
    // lower bounds. Each mask drops the bits that tell the length and keeps those of the
    // character.
    if (byte >= 0xF0) {
      c = byte & 0x07;
      length = 4;
    } else if (byte >= 0xE0) {
      c = byte & 0x0F;
      length = 3;
    } else if (byte >= 0xC0) {
      c = byte & 0x1F;
      length = 2;
    }
    // Each following byte adds six bits. 鲁 is E9 B2 81: 0x09 becomes 0x272 and then 0x9C81. The
    // text must be valid UTF-8, as the following bytes are taken without a check.
    for (std::size_t k = 1; k < length; ++k)
      c = (c << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    i += length;
    char units[16];
    // UTF-16 needs a surrogate pair from here up. For 😀, U+1F600, 0xF600 is left after the
    // subtraction; its upper ten bits give D83D and its lower ten DE00.
    if (c >= 0x10000) {
      c -= 0x10000;
      std::snprintf(units, sizeof units, "%04X%04X", 0xD800 + static_cast<unsigned>(c >> 10),
                    0xDC00 + static_cast<unsigned>(c & 0x3FF));
    } else {
      // Padded to four digits, since a reader takes the hex two bytes at a time: "A" must be 0041.
      std::snprintf(units, sizeof units, "%04X", static_cast<unsigned>(c));
    }
    hex += units;
  }
  return hex + ">";
}

// Parentheses delimit a PDF literal string and a backslash starts an escape, so each gets a
// backslash in front; otherwise a bracket in the text could end the string early.
std::string escaped_pdf_literal(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (c == '(' || c == ')' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

// The text goes in unescaped, so a page can bring its own markup: html-only relies on this for the
// script and style whose words must not be found. Titles and addresses must therefore hold no
// characters that HTML treats as special.
std::string html_of(const FixturePage& page) {
  return "<!DOCTYPE html>\n<html lang=\"zh-CN\">\n<head>\n<meta charset=\"utf-8\">\n<title>" +
         page.title + "</title>\n<meta name=\"source\" content=\"" + page.url +
         "\">\n<meta name=\"saved\" content=\"" + page.saved + "\">\n</head>\n<body>\n" +
         page.text + "\n</body>\n</html>\n";
}

// "2026-03-15T09:30:00+08:00" as a PDF date, "D:20260315093000+08'00'".
std::string pdf_date_of(const std::string& saved) {
  // The pieces are cut at fixed places, so `saved` must have the full 25 characters with a numeric
  // offset: the sign and hours start at 19, the minutes at 23. A time ending in "Z" would be too
  // short, and `substr` would throw.
  return "D:" + saved.substr(0, 4) + saved.substr(5, 2) + saved.substr(8, 2) + saved.substr(11, 2) +
         saved.substr(14, 2) + saved.substr(17, 2) + saved.substr(19, 3) + "'" +
         saved.substr(23, 2) + "'";
}

}  // namespace

// Builds a one-page PDF. The lines should be ASCII, because they are shown byte by byte in a
// WinAnsi font; title and subject may be any Unicode text, as they go through `pdf_text_string`.
// Lines are not wrapped and there is no second page.
std::string pdf_with_text(const std::vector<std::string>& lines, const std::string& title,
                          const std::string& subject, const std::string& creation_date) {
  // The first baseline is at 760 and `T*` moves down by 14 each time, so about 55 lines fit before
  // the text leaves the page.
  std::string content = "BT /F1 11 Tf 40 760 Td 14 TL\n";
  for (const std::string& line : lines) content += "(" + escaped_pdf_literal(line) + ") Tj T*\n";
  content += "ET\n";
  // Object numbers are positions in this list plus one, and the references are written out as
  // numbers: `5 0 R` is the fifth entry, the content stream. Moving or inserting an entry means
  // changing them, and `/Root` and `/Info` in the trailer too.
  const std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 4 0 R "
      ">> >> /Contents 5 0 R >>",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
      "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream",
      "<< /Title " + pdf_text_string(title) + " /Subject " + pdf_text_string(subject) +
          " /CreationDate (" + creation_date + ") >>"};
  std::string pdf = "%PDF-1.4\n";
  // The table has one entry more than there are objects, for the free entry 0 that every such
  // table starts with: six objects give "0 7".
  std::string xref = "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (std::size_t i = 0; i < objects.size(); ++i) {
    char entry[32];
    // The size so far is the offset at which the next object starts, so this must come before the
    // object is appended; the first lies at 9, just after the header line. The format makes each
    // entry exactly 20 bytes long, as PDF requires.
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", pdf.size());
    xref += entry;
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  // `pdf` still ends where the table is about to begin, so its size is the value for `startxref`.
  return pdf + xref + "trailer\n<< /Size " + std::to_string(objects.size() + 1) +
         " /Root 1 0 R /Info 6 0 R >>\nstartxref\n" + std::to_string(pdf.size()) + "\n%%EOF\n";
}

// The flags are independent of each other: a page can have several files, and one with no flag set
// writes none.
void write_fixture_page(const std::filesystem::path& output_dir, const FixturePage& page) {
  if (page.markdown) {
    write_file(output_dir / (page.stem + ".md"),
               "---\ntitle: " + yaml_quoted(page.title) + "\nsource: " + yaml_quoted(page.url) +
                   "\nsaved: " + page.saved + "\n---\n\n# " + page.title + "\n\n" + page.text +
                   "\n\n本文转存自：" + page.url + "（" + page.saved.substr(0, 10) + "）\n");
  }
  if (page.html) write_file(output_dir / (page.stem + ".html"), html_of(page));
  if (page.pdf) {
    // The whole text becomes a single line of the PDF, and the address travels as its subject.
    write_file(output_dir / (page.stem + ".pdf"),
               pdf_with_text({page.text}, page.title, page.url, pdf_date_of(page.saved)));
  }
}

// The query table refers to these pages by stem and depends on their exact words, addresses and
// dates, so a changed or added page can alter what other queries find. The flags at the end of an
// entry stand for Markdown, HTML and PDF, in that order; an entry without them takes the defaults.
// A new page dated after the scheduler's or before the legacy one would also change the ends of
// the newest-first list.
const std::vector<FixturePage>& fixture_pages() {
  // Built at the first call and kept until the program ends, so callers can hold the reference.
  static const std::vector<FixturePage> pages = {
      {"luxun", "鲁迅的青年时代", "https://blog.csdn.net/wen/article/details/1",
       "2026-03-15T09:30:00+08:00", "鲁迅的青年时代在日本仙台学医，后来弃医从文。"},
      {"scheduler", "Linux 内核调度器详解", "https://blog.csdn.net/os/article/details/2",
       "2026-03-16T10:00:00+08:00",
       "完全公平调度器 CFS 是 Linux 内核的默认调度器，它用红黑树管理可运行的进程。", true, true},
      {"nginx", "Nginx rewrite rules explained", "https://www.example.com/nginx/rewrite",
       "2025-11-02T08:00:00+00:00",
       "The nginx rewrite rule sends old URLs to new ones with a permanent redirect."},
      {"nginx-cn", "Nginx 重写规则", "https://blog.csdn.net/web/article/details/4",
       "2026-02-01T12:00:00+08:00",
       "<p>使用 rewrite 指令把旧地址重定向到新地址。nginx 的配置文件在 /etc/nginx 下。</p>", false,
       true},
      {"cpp", "C++ 模板元编程", "https://blog.csdn.net/cpp/article/details/5",
       "2026-01-20T09:00:00+08:00", "C++ 模板可以在编译期计算。std::vector 是最常用的容器。"},
      {"csharp", "C# async and await", "https://docs.example.org/csharp/async",
       "2025-12-01T09:00:00+00:00", "In C# an async method returns a Task that callers await."},
      {"python-gil", "Python GIL explained", "https://realpython.example.net/gil",
       "2025-10-10T10:10:10+00:00",
       "The global interpreter lock lets only one thread run Python bytecode at a time.", false,
       false, true},
      {"rust", "Rust ownership and borrowing", "https://rust.example.org/ownership",
       "2025-09-09T09:09:09+00:00",
       "The borrow checker enforces the ownership rules at compile time.", true, false, true},
      {"sorting", "排序算法", "https://blog.csdn.net/algo/article/details/9",
       "2026-02-10T08:00:00+08:00", "快速排序的平均时间复杂度是 O(n log n)。归并排序稳定。"},
      {"japanese", "日本語のテキスト", "https://ja.example.jp/tokyo", "2026-02-11T08:00:00+09:00",
       "東京タワーは東京都港区にある電波塔です。"},
      {"korean", "한국어 문서", "https://ko.example.kr/seoul", "2026-02-12T08:00:00+09:00",
       "서울은 대한민국의 수도입니다."},
      {"gpu", "ＧＰＵ 编程入门", "https://blog.csdn.net/gpu/article/details/12",
       "2026-02-13T08:00:00+08:00", "ＣＵＤＡ 是 ＮＶＩＤＩＡ 的并行计算平台。"},
      {"docker", "Docker 容器网络", "https://blog.csdn.net/ops/article/details/13",
       "2026-02-14T08:00:00+08:00", "Docker 的 bridge 网络让容器之间互相通信。"},
      {"k8s-old", "旧文章：部署 Kubernetes", "https://blog.csdn.net/ops/article/details/14",
       "2024-05-01T08:00:00+08:00", "Kubernetes 集群的部署步骤。"},
      {"k8s-new", "2026 新年计划", "https://www.example.com/plans", "2026-01-05T08:00:00+08:00",
       "新年计划：读书、跑步、学习 Kubernetes。"},
      {"fox-a", "Quick brown fox", "https://www.example.com/fox-a", "2025-08-01T08:00:00+00:00",
       "The quick brown fox jumps over the lazy dog."},
      {"fox-b", "Brown and quick", "https://www.example.com/fox-b", "2025-08-02T08:00:00+00:00",
       "A brown dog and a quick fox are friends."},
      {"redis", "Redis 持久化", "https://blog.csdn.net/db/article/details/18",
       "2026-02-18T08:00:00+08:00", "RDB 与 AOF 两种持久化方式。"},
      {"cache", "缓存设计", "https://blog.csdn.net/db/article/details/19",
       "2026-02-19T08:00:00+08:00", "缓存可以用 Redis 实现，过期时间要合理。"},
      {"syntax", "FTS 语法与 SQL 注入", "https://blog.csdn.net/sec/article/details/20",
       "2026-02-20T08:00:00+08:00",
       "NEAR AND OR NOT 这些词；还有 \"quotes\" 和 title:col 星号 * 插入符 ^ 以及 "
       "'; DROP TABLE pages; -- 这样的注入。"},
      {"emoji", "表情😀测试", "https://blog.csdn.net/fun/article/details/21",
       "2026-02-21T08:00:00+08:00", "微笑的表情符号😀出现在标题里。"},
      {"process", "操作系统进程与线程", "https://blog.csdn.net/os/article/details/22",
       "2026-02-22T08:00:00+08:00", "进程是资源分配的基本单位，线程是处理器调度的基本单位。"},
      {"go", "Go 语言并发", "https://go.example.dev/blog/goroutines", "2026-02-23T08:00:00+08:00",
       "goroutine 与 channel 配合使用。"},
      {"html-only", "HTML only page", "https://static.example.com/zebra",
       "2025-07-07T07:07:07+00:00",
       "<p>Saved as HTML only: a zebra crossing.</p><script>var hidden = 'scriptword';</script>"
       "<style>.styleword { color: red }</style>",
       false, true},
      {"case", "UPPERCASE Title", "https://www.example.com/case", "2025-06-06T06:06:06+00:00",
       "MixedCase WORDS like PostgreSQL."},
      {"cafe", "Café crème", "https://fr.example.fr/cafe", "2025-05-05T05:05:05+00:00",
       "Un café crème à Paris."},
      {"http", "HTTP 404 与 500 错误", "https://blog.csdn.net/web/article/details/27",
       "2026-02-27T08:00:00+08:00", "状态码 404 表示未找到，500 表示服务器错误。"},
      {"legacy", "Legacy archive page", "https://old.example.com/legacy",
       "2023-03-03T03:03:03+00:00", "A legacy page saved by an earlier version as a PDF alone.",
       false, false, true},
      {"deleted", "已删除的网页", "https://blog.csdn.net/tmp/article/details/29",
       "2026-02-28T08:00:00+08:00", "这是一个 ephemeral 网页，之后文件被删除。"},
      {"markdown-syntax", "Markdown 链接", "https://blog.csdn.net/md/article/details/30",
       "2026-03-01T08:00:00+08:00",
       "见 [官方文档](https://hidden-link.example.com/manual) 和 ![截图](images/shot.png)。"},
  };
  return pages;
}

}  // namespace varrowen
