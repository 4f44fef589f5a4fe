/*
 * Writes a page as a Markdown file with a folder of images beside it. The article goes out as HTML
 * to a temporary folder, pandoc converts it there, and the result is read back and put behind the
 * front matter. Nothing in the output folder is touched until the conversion has succeeded. The
 * image folder then goes in place before the Markdown file is committed, and is put back if that
 * commit throws.
 */
#include "formats/markdown_file.h"

#include <cstdio>
#include <exception>

#include "core/file_reading.h"
#include "core/part_file.h"
#include "core/synced_file.h"
#include "core/temporary_items.h"
#include "formats/front_matter.h"
#include "formats/output_files.h"

namespace varrowen {

namespace fs = std::filesystem;

namespace {

// Far beyond any article's text; keeps a runaway converter's output from eating the memory.
constexpr std::size_t kMaxMarkdownBytes = std::size_t{64} << 20;

}  // namespace

std::string markdown_link_address(std::string_view path) {
  std::string address;
  for (const char c : path) {
    // As a signed char, a byte of a Chinese character would be negative and pass for a control
    // character. With the cast it is 0x80 or more and is copied as it is, while "a (1)" becomes
    // "a%20%281%29".
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte == 0x7F || c == '(' || c == ')' || c == '<' || c == '>' || c == '%' ||
        c == '#' || c == '?' || c == '[' || c == ']' || c == '"' || c == '\\') {
      // Room for "%", two hex digits and the closing zero byte.
      char escape[4];
      std::snprintf(escape, sizeof escape, "%%%02X", byte);
      address += escape;
    } else {
      address += c;
    }
  }
  return address;
}

FormatWritten write_markdown(const CapturedPage& page, const fs::path& output_dir,
                             const std::string& name, const Pandoc& pandoc,
                             const ImageBounds& bounds) {
  try {
    const ArticleDocument article(page, bounds);
    const std::string assets = name + ".assets";
    // The lambda below holds this by reference, so it has to live until article.html() has run.
    const std::string folder_address = markdown_link_address(assets);
    ArticleHtmlOptions options;
    options.bare = true;
    options.image_address =
        [&folder_address](const StoredImage& image) -> std::optional<std::string> {
      return folder_address + "/" + image.file_name;
    };
    const std::string html =
        "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"></head><body>\n<h1>" +
        html_escaped(page.title) + "</h1>\n" + article.html(options) + "\n</body></html>\n";

    const TemporaryItem work = temporary_items().make_folder("varrowen-markdown-XXXXXX");
    const fs::path input = work.path() / "article.html";
    const fs::path converted = work.path() / "article.md";
    write_synced(input, html);
    // Divs are unwrapped (GFM would keep each as HTML); tabs stay tabs in code; no line is
    // wrapped; and --sandbox keeps the converter from reading or fetching anything else.
    if (auto why =
            run_pandoc(pandoc, {"--sandbox", "--from=html-native_divs", "--to=gfm+tex_math_dollars",
                                "--wrap=none", "--preserve-tabs", "--output=" + converted.string(),
                                input.string()}))
      return {false, *why, {}};
    const auto markdown = read_file(converted, kMaxMarkdownBytes);
    if (!markdown) return {false, "pandoc wrote no Markdown file", {}};

    // Stays empty when the article has no images, and the steps below use that to choose between
    // placing a folder and removing an old one.
    std::optional<FolderInPlace> folder;
    if (!article.images().empty()) {
      folder.emplace(output_dir);
      for (const auto& image : article.images()) folder->add(image.file_name, image.bytes);
    }
    PartFile part(output_dir / (name + ".md"));
    // The front matter is added after the conversion, so pandoc never sees it, and it comes first
    // because markdown_saved_from() expects the fence at the very start.
    write_synced(part.path(), front_matter(page) + *markdown);
    if (folder) folder->put_in_place(output_dir / assets);
    try {
      part.commit();
    } catch (...) {
      // Undoes the folder's step, so that an earlier Markdown file keeps the images it links to.
      // The rethrown exception becomes the failure result below.
      if (folder) folder->put_back();
      throw;
    }
    // An earlier copy's images that this one no longer has.
    if (!folder) remove_folder(output_dir / assets);
    return {true, {}, article.image_note()};
  } catch (const std::exception& error) {
    return {false, error.what(), {}};
  }
}

}  // namespace varrowen
