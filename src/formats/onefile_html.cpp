/*
 * Builds a page as one HTML text, with its style inline and its stored images as data: addresses,
 * and writes it through a part file. The other half reads such a file's head back, to tell which
 * address it was saved from or to get a meta value. That reading is an exact text search, not HTML
 * parsing, so the order of attributes, the quotes and the escaping in the meta tags must stay the
 * same on both sides.
 */
#include "formats/onefile_html.h"

#include <exception>

#include "core/ascii.h"
#include "core/file_reading.h"
#include "core/part_file.h"
#include "core/source_note.h"
#include "core/synced_file.h"
#include "formats/output_files.h"
#include "text/base64.h"
#include "text/one_line.h"

namespace varrowen {

namespace fs = std::filesystem;

namespace {

// For reading on a screen: the page style leaves the width to the paper.
constexpr std::string_view kScreenStyle =
    "body { max-width: 52em; margin: 0 auto; padding: 1em 1.5em; line-height: 1.6; }\n"
    "pre { background: #f6f8fa; padding: 0.8em; tab-size: 4; }\n"
    "table { border-collapse: collapse; } td, th { border: 1px solid #ccc; padding: 0.2em "
    "0.5em; }\n";

// A style sheet's text inside <style>: nothing in it may end the element.
std::string style_element_text(std::string_view css) {
  // The search runs on a lower-case copy to catch any spelling such as "</STYLE", while the change
  // is made at the same offset in the original. That holds because lowering ASCII letters moves no
  // byte.
  std::string text(css);
  for (std::size_t at = 0; (at = ascii_lower(text).find("</style", at)) != std::string::npos;
       at += 3) {
    // Two characters become three, "</style" turning into "<\/style", and the loop's step of 3
    // goes on just behind them. In CSS the backslash leaves the slash a plain slash.
    text.replace(at, 2, "<\\/");
  }
  return text;
}

// html_escaped()'s text read back.
std::string html_unescaped(std::string_view text) {
  std::string out;
  // One pass, with nothing read twice: "&amp;lt;" gives "&" for its first five characters, then
  // "lt;" is copied, so the result is "&lt;" and not "<".
  for (std::size_t i = 0; i < text.size(); ++i) {
    const std::string_view rest = text.substr(i);
    static constexpr std::pair<std::string_view, char> kEntities[] = {
        {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&#39;", '\''}};
    bool replaced = false;
    for (const auto& [entity, c] : kEntities) {
      if (rest.starts_with(entity)) {
        out += c;
        // One less than the entity's length, as the loop's own step adds the last one.
        i += entity.size() - 1;
        replaced = true;
        break;
      }
    }
    if (!replaced) out += text[i];
  }
  return out;
}

// Shared by the writer and onefile_html_saved_from(), so an address is looked up in the same
// escaped form in which it was written.
std::string source_meta(const std::string& url) {
  return "<meta name=\"source\" content=\"" + html_escaped(url) + "\">";
}

// What the page says of itself, in the meta tags a reader of the file (and our own capture)
// looks for.
std::string metadata_tags(const PageMetadata& metadata) {
  std::string tags;
  // `attribute` is put in as it is and must be ready-made HTML; only the value is escaped. An
  // absent value writes no tag.
  const auto tag = [&tags](const char* attribute, const std::optional<std::string>& value) {
    if (value)
      tags += "<meta " + std::string(attribute) + " content=\"" + html_escaped(one_line(*value)) +
              "\">\n";
  };
  tag("name=\"author\"", metadata.author);
  tag("property=\"article:published_time\"", metadata.published);
  tag("property=\"og:site_name\"", metadata.site_name);
  return tags;
}

}  // namespace

FormatWritten write_onefile_html(const CapturedPage& page, const fs::path& output_dir,
                                 const std::string& name, std::string_view style_sheet,
                                 const ImageBounds& bounds) {
  try {
    const ArticleDocument article(page, bounds);
    ArticleHtmlOptions options;
    options.math = MathForm::tex_text;
    // Gives an address for each image it is asked about, whatever its type, so none is turned down
    // here as the EPUB writer does.
    options.image_address = [](const StoredImage& image) -> std::optional<std::string> {
      return "data:" + std::string(image.mime) + ";base64," + encode_base64(image.bytes);
    };
    const std::string title = html_escaped(page.title);
    std::string html =
        "<!DOCTYPE html>\n<html lang=\"zh-CN\">\n<head>\n<meta charset=\"utf-8\">\n"
        // Nothing is loaded from anywhere, and no script runs, whatever the article holds.
        "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; img-src "
        "data:; style-src 'unsafe-inline'; font-src data:\">\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n" +
        source_meta(page.url) + "\n<meta name=\"saved\" content=\"" + saved_timestamp(page.saved) +
        "\">\n" + metadata_tags(page.metadata) + "<title>" + title + "</title>\n<style>\n" +
        style_element_text(style_sheet) + "\n" + std::string(kScreenStyle) +
        "</style>\n</head>\n<body>\n<h1>" + title + "</h1>\n";
    html += article.html(options);
    // As the printed page ends.
    html += "\n<p style=\"" + std::string(kSourceNoteStyle) + "\">" +
            html_escaped(source_note(page.url, page.saved)) + "</p>\n</body>\n</html>\n";

    // The whole text is ready in memory before the output is opened, so a failure while building
    // it leaves the output folder alone.
    PartFile part(output_dir / (name + ".html"));
    write_synced(part.path(), html);
    part.commit();
    return {true, {}, article.image_note()};
  } catch (const std::exception& error) {
    return {false, error.what(), {}};
  }
}

bool onefile_html_saved_from(const fs::path& file, const std::string& url) {
  const std::string head = file_start(file, kSourceHeadBytes);
  // Only the part before the body counts, so a page that shows such a meta tag in its text is not
  // taken for a source. If no "<body" lies within the bytes read, find() gives npos and all of
  // them are searched.
  return head.substr(0, head.find("<body")).find(source_meta(url)) != std::string::npos;
}

std::string onefile_html_meta(std::string_view head, std::string_view name) {
  // Matches tags written with name= as their first attribute, such as "source", "saved" and
  // "author"; those written with property= are not found by it.
  const std::string marker = "<meta name=\"" + std::string(name) + "\" content=\"";
  const std::size_t at = head.find(marker);
  if (at == std::string_view::npos) return {};
  const std::size_t from = at + marker.size();
  // The first quote ends the value, because a quote inside it was written as an entity. A value
  // cut off by the end of `head` gives an empty string, not a part of it.
  const std::size_t end = head.find('"', from);
  if (end == std::string_view::npos) return {};
  return html_unescaped(head.substr(from, end - from));
}

}  // namespace varrowen
