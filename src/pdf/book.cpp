#include "pdf/book.h"

#include <qpdf/ClosedFileInputSource.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFOutlineDocumentHelper.hh>
#include <qpdf/QPDFOutlineObjectHelper.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <map>
#include <memory>
#include <stdexcept>

#include "core/part_file.h"
#include "pdf/provenance.h"

namespace varrowen {

namespace fs = std::filesystem;

namespace {

// An article's own bookmarks come from a page the engine rendered: a hostile page can make
// them as deep and as many as it likes.
constexpr int kMaxOutlineDepth = 8;
constexpr std::size_t kMaxOutlinesPerArticle = 2000;

struct Bookmark {
  std::string title;
  QPDFObjectHandle destination;  // in the book; null when it leads nowhere we know
  std::vector<Bookmark> kids;
};

// `destination` of a bookmark in the article, pointed at the article's page in the book: the
// view it names is kept where it is made of plain numbers and names.
QPDFObjectHandle destination_in_book(QPDFObjectHandle destination, QPDFObjectHandle page) {
  std::vector<QPDFObjectHandle> items = {page};
  // Counting the page, a view takes 2 to 6 items; /FitR with its four edges is the longest. [page
  // /XYZ 0 792 null] becomes the same array with the book's page in front. An array of another
  // size, or no array at all, falls back to /Fit.
  if (destination.isArray() && destination.getArrayNItems() >= 2 &&
      destination.getArrayNItems() <= 6) {
    for (int i = 1; i < destination.getArrayNItems(); ++i) {
      QPDFObjectHandle item = destination.getArrayItem(i);
      // A nested array or dictionary, say, gives up the destination: the handle returned is
      // uninitialized, and link_bookmarks() then leaves out /Dest.
      if (!item.isName() && !item.isNumber() && !item.isNull()) return {};
      // The copy is a direct object, so the book's array holds no reference into the source
      // document.
      items.push_back(item.shallowCopy());
    }
  } else {
    items.push_back(QPDFObjectHandle::newName("/Fit"));
  }
  return QPDFObjectHandle::newArray(items);
}

class ArticleBookmarks {
 public:
  explicit ArticleBookmarks(std::map<QPDFObjGen, QPDFObjectHandle> page_in_book)
      : page_in_book_(std::move(page_in_book)) {}

  std::vector<Bookmark> read(std::vector<QPDFOutlineObjectHelper> outlines, int depth) {
    std::vector<Bookmark> marks;
    if (depth > kMaxOutlineDepth) return marks;
    for (QPDFOutlineObjectHelper& outline : outlines) {
      // count_ runs through the whole recursion, so the limit is for the article's whole tree, not
      // for one level; a parent is counted before its kids.
      if (count_ >= kMaxOutlinesPerArticle) break;
      ++count_;
      Bookmark mark{outline.getTitle(), {}, {}};
      QPDFObjectHandle page = outline.getDestPage();
      const auto found =
          page.isDictionary() ? page_in_book_.find(page.getObjGen()) : page_in_book_.end();
      if (found != page_in_book_.end())
        mark.destination = destination_in_book(outline.getDest(), found->second);
      mark.kids = read(outline.getKids(), depth + 1);
      marks.push_back(std::move(mark));
    }
    return marks;
  }

 private:
  std::map<QPDFObjGen, QPDFObjectHandle> page_in_book_;
  std::size_t count_ = 0;
};

// Links `marks` as the children of `parent` (the /Outlines dictionary or an item). Every item
// below the top level is closed, so a reader lists the articles first. Returns how many.
int link_bookmarks(QPDF& book, QPDFObjectHandle parent, const std::vector<Bookmark>& marks) {
  QPDFObjectHandle previous;
  for (const Bookmark& mark : marks) {
    QPDFObjectHandle item = book.makeIndirectObject(QPDFObjectHandle::newDictionary());
    item.replaceKey("/Title", QPDFObjectHandle::newUnicodeString(mark.title));
    item.replaceKey("/Parent", parent);
    if (mark.destination.isInitialized()) item.replaceKey("/Dest", mark.destination);
    if (previous.isInitialized()) {
      previous.replaceKey("/Next", item);
      item.replaceKey("/Prev", previous);
    } else {
      parent.replaceKey("/First", item);
    }
    const int kids = link_bookmarks(book, item, mark.kids);
    // A negative /Count marks an item as closed and gives the number of items that opening it
    // would show. As the kids are closed too, only direct kids count: 3 sections with 5
    // subsections each give -3, not -18.
    if (kids > 0) item.replaceKey("/Count", QPDFObjectHandle::newInteger(-kids));
    previous = item;
  }
  if (previous.isInitialized()) parent.replaceKey("/Last", previous);
  return static_cast<int>(marks.size());
}

// Reads `article` into `book`: its pages are added to the book (`pages` counts them), and its
// bookmark, with the article's own beneath it, is returned. The article's streams are copied
// only when the book is written, so `sources` keeps it until then; its file is open only while
// it is read, here and then, since a batch's book may hold more articles than a process may
// have files open.
Bookmark read_article(QPDF& book, const BookArticle& article,
                      std::vector<std::unique_ptr<QPDF>>& sources, std::size_t& pages) {
  auto input = std::make_shared<ClosedFileInputSource>(article.file.c_str());
  auto source = std::make_unique<QPDF>();
  source->setSuppressWarnings(true);
  input->stayOpen(true);  // one open for the reading, not one per read
  source->processInputSource(input);
  QPDFPageDocumentHelper(*source).pushInheritedAttributesToPage();
  std::map<QPDFObjGen, QPDFObjectHandle> page_in_book;
  QPDFObjectHandle first;
  for (QPDFObjectHandle page : source->getAllPages()) {
    book.addPage(page, false);
    QPDFObjectHandle added = book.getAllPages().back();
    page_in_book.emplace(page.getObjGen(), added);
    if (!first.isInitialized()) first = added;
  }
  if (!first.isInitialized()) throw std::runtime_error(article.file.string() + " has no page");
  pages += page_in_book.size();
  QPDFOutlineDocumentHelper outlines(*source);
  Bookmark mark{article.title, destination_in_book(QPDFObjectHandle::newNull(), first), {}};
  mark.kids = ArticleBookmarks(std::move(page_in_book)).read(outlines.getTopLevelOutlines(), 1);
  input->stayOpen(false);
  sources.push_back(std::move(source));
  return mark;
}

// The articles' bookmarks at the top of the book's, which a reader shows on opening.
void add_outlines(QPDF& book, const std::vector<Bookmark>& top) {
  QPDFObjectHandle root = book.getRoot();
  QPDFObjectHandle outlines = book.makeIndirectObject(QPDFObjectHandle::newDictionary());
  outlines.replaceKey("/Type", QPDFObjectHandle::newName("/Outlines"));
  root.replaceKey("/Outlines", outlines);
  const int shown = link_bookmarks(book, outlines, top);
  outlines.replaceKey("/Count", QPDFObjectHandle::newInteger(shown));
  root.replaceKey("/PageMode", QPDFObjectHandle::newName("/UseOutlines"));
}

void add_information(QPDF& book, const std::string& title,
                     std::chrono::system_clock::time_point made_at) {
  QPDFObjectHandle info = book.makeIndirectObject(QPDFObjectHandle::newDictionary());
  const std::string date = pdf_date(made_at);
  info.replaceKey("/Title", QPDFObjectHandle::newUnicodeString(title));
  info.replaceKey("/Creator", QPDFObjectHandle::newUnicodeString(pdf_creator()));
  info.replaceKey("/CreationDate", QPDFObjectHandle::newString(date));
  info.replaceKey("/ModDate", QPDFObjectHandle::newString(date));
  book.getTrailer().replaceKey("/Info", info);
}

}  // namespace

std::size_t write_book(const std::vector<BookArticle>& articles, const fs::path& output_dir,
                       const std::string& file_name, const std::string& title,
                       std::chrono::system_clock::time_point made_at) {
  PartFile part(output_dir / file_name);
  std::size_t pages = 0;
  try {
    QPDF book;
    book.emptyPDF();
    std::vector<std::unique_ptr<QPDF>> sources;
    std::vector<Bookmark> top;
    for (const BookArticle& article : articles)
      top.push_back(read_article(book, article, sources, pages));
    add_outlines(book, top);
    add_information(book, title, made_at);
    QPDFWriter writer(book, part.path().c_str());
    writer.setCompressStreams(false);
    writer.setDecodeLevel(qpdf_dl_none);
    writer.write();
  } catch (const std::exception& error) {
    throw std::runtime_error(std::string("making the book: ") + error.what());
  }
  part.commit();
  return pages;
}

}  // namespace varrowen
