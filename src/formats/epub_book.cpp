/*
 * Turns captured pages into one HTML document, a chapter per page, and has pandoc convert it to
 * EPUB. The HTML and the images lie together in a temporary folder, which must be complete before
 * pandoc runs. The loop over the chapters also gathers the image names already written, the
 * contributors already named and the notes on images. The book goes to a part file that is
 * committed last, and a standard exception on the way comes back as a failed FormatWritten.
 */
#include "formats/epub_book.h"

#include <exception>
#include <set>
#include <vector>

#include "core/part_file.h"
#include "core/source_note.h"
#include "core/synced_file.h"
#include "core/temporary_items.h"
#include "text/one_line.h"

namespace varrowen {

namespace fs = std::filesystem;

namespace {

// The image types every EPUB 3 reading system shows (EPUB 3.2's core media types).
bool is_core_image_type(std::string_view mime) {
  return mime == "image/png" || mime == "image/jpeg" || mime == "image/gif" ||
         mime == "image/svg+xml";
}

// The chapter's byline: who wrote it, when, on which site, as far as the page says.
std::string byline(const PageMetadata& metadata) {
  // Absent parts are skipped, and the separator comes only before a part that follows another:
  // author "Ann" and site "Blog" with no date give "Ann · Blog". With no part at all the result is
  // empty, so the chapter gets no blank paragraph.
  std::string line;
  for (const auto* part : {&metadata.author, &metadata.published, &metadata.site_name}) {
    if (*part) line += (line.empty() ? "" : " · ") + one_line(**part);
  }
  return line.empty() ? line : "<p>" + html_escaped(line) + "</p>\n";
}

}  // namespace

FormatWritten write_epub(const std::vector<CapturedPage>& chapters, const std::string& title,
                         const fs::path& output_dir, const std::string& file_name,
                         const Pandoc& pandoc, const ImageBounds& bounds) {
  try {
    const TemporaryItem work = temporary_items().make_folder("varrowen-epub-XXXXXX");
    fs::create_directory(work.path() / "images");
    std::set<std::string> written;
    std::string notes;
    // The chapters' authors, each once, are the book's contributors.
    std::vector<std::string> arguments = {"--from=html-native_divs", "--to=epub3", "--toc",
                                          "--mathml", "--metadata=lang:zh-CN"};
    std::set<std::string> contributors;
    std::string html = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" +
                       html_escaped(title) + "</title></head><body>\n";
    for (std::size_t i = 0; i < chapters.size(); ++i) {
      const CapturedPage& page = chapters[i];
      const ArticleDocument article(page, bounds);
      for (const auto& image : article.images()) {
        // The type is tested first, so only images that go into the book enter the set. insert()
        // then reports false for a name an earlier chapter wrote, and the file is not written
        // again.
        if (is_core_image_type(image.mime) && written.insert(image.file_name).second)
          write_synced(work.path() / "images" / image.file_name, image.bytes);
      }
      ArticleHtmlOptions options;
      options.bare = true;
      options.remote_images_as_links = true;
      options.heading_shift = 1;  // the chapter's heading is the one h1
      // EPUB readers need show only the core image types; any other stays a link.
      options.image_address = [](const StoredImage& image) -> std::optional<std::string> {
        if (!is_core_image_type(image.mime)) return std::nullopt;
        return "images/" + image.file_name;
      };
      html += "<h1>" + html_escaped(page.title) + "</h1>\n" + byline(page.metadata) + "<p>" +
              html_escaped(source_note(page.url, page.saved)) + "</p>\n" + article.html(options) +
              "\n";
      // Names are compared after one_line(), so two that differ only in what it evens out give one
      // contributor.
      if (page.metadata.author && contributors.insert(one_line(*page.metadata.author)).second)
        arguments.push_back("--metadata=contributor:" + one_line(*page.metadata.author));
      if (!article.image_note().empty())
        notes += (notes.empty() ? "" : "; ") + ("chapter " + std::to_string(i + 1) + ": ") +
                 article.image_note();
    }
    html += "</body></html>\n";
    const fs::path input = work.path() / "book.html";
    write_synced(input, html);

    PartFile part(output_dir / file_name);
    // Image addresses in the HTML are relative ("images/..."), and the resource path tells pandoc
    // which folder they start from.
    arguments.insert(arguments.end(), {"--resource-path=" + work.path().string(),
                                       "--output=" + part.path().string(), input.string()});
    // Returning before commit() leaves an earlier book under the final name as it was.
    if (auto why = run_pandoc(pandoc, arguments)) return {false, *why, {}};
    part.commit();
    return {true, {}, notes};
  } catch (const std::exception& error) {
    return {false, error.what(), {}};
  }
}

}  // namespace varrowen
