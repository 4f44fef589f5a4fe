#include "pdf/provenance.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFWriter.hh>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <ctime>
#include <memory>
#include <stdexcept>
#include <string_view>

#include "core/local_time.h"
#include "core/unique_fd.h"

namespace varrowen {

namespace fs = std::filesystem;

namespace {

struct FileClose {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// The information dictionary of `pdf`, made and linked from the trailer when it has none.
QPDFObjectHandle information_of(QPDF& pdf) {
  QPDFObjectHandle trailer = pdf.getTrailer();
  QPDFObjectHandle info = trailer.getKey("/Info");
  if (!info.isDictionary()) {
    info = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
    trailer.replaceKey("/Info", info);
  }
  return info;
}

// Saved pages are read whole into memory up to this size: qpdf reading a file itself makes a
// system call for every few objects, several times slower than one read of the whole file.
constexpr off_t kMaxReadWhole = 8 << 20;

// The whole content of the plain file `fd` of `size` bytes; nothing when it shrank meanwhile.
std::unique_ptr<char[]> read_whole(int fd, std::size_t size) {
  auto bytes = std::make_unique_for_overwrite<char[]>(size);
  for (std::size_t done = 0; done < size;) {
    const ssize_t got = pread(fd, bytes.get() + done, size - done, static_cast<off_t>(done));
    if (got <= 0) return nullptr;
    done += static_cast<std::size_t>(got);
  }
  return bytes;
}

// Has `pdf` read the plain file `fd` (named `name` in its messages): from memory up to
// kMaxReadWhole, into `bytes`, which must outlive `pdf` (it reads its objects lazily); past it
// from the file. False when the file is not a plain one or shrank meanwhile.
bool process_whole(QPDF& pdf, int fd, const fs::path& name, std::unique_ptr<char[]>& bytes,
                   std::size_t* read_bytes = nullptr) {
  struct stat status {};
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) return false;
  if (status.st_size > kMaxReadWhole) {
    std::FILE* same_file = fdopen(dup(fd), "rb");
    if (same_file == nullptr) return false;
    pdf.processFile(name.c_str(), same_file, true);  // closed by qpdf
    return true;
  }
  const auto size = static_cast<std::size_t>(status.st_size);
  bytes = read_whole(fd, size);
  if (!bytes) return false;
  pdf.processMemoryFile(name.c_str(), bytes.get(), size);
  if (read_bytes != nullptr) *read_bytes = size;
  return true;
}

// Where the last cross-reference section of `bytes` starts, as its startxref says, when that
// section is a table (not a stream object) and so takes an update of the same kind.
std::optional<std::size_t> table_cross_reference(std::string_view bytes) {
  const std::size_t at = bytes.rfind("startxref");
  if (at == std::string_view::npos) return std::nullopt;
  std::string_view rest = bytes.substr(at + 9);
  rest.remove_prefix(std::min(rest.find_first_not_of(" \t\r\n"), rest.size()));
  std::size_t offset = 0;
  const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), offset);
  if (error != std::errc() || end == rest.data() || offset >= at) return std::nullopt;
  if (!bytes.substr(offset).starts_with("xref")) return std::nullopt;
  return offset;
}

// Writes `bytes`, the PDF `pdf` read, to `out` followed by an update of its own: the
// information dictionary as `pdf` now holds it, a cross-reference table for it alone and the
// trailer naming the table before. The engine's objects are neither parsed nor written again.
// False, with nothing written, where the file does not take such an update (cross-reference
// streams, encryption, a file qpdf had to mend): it is then written anew. Throws when a write
// fails.
bool append_information(QPDF& pdf, std::string_view bytes, std::FILE* out) {
  const auto previous = table_cross_reference(bytes);
  if (!previous || pdf.isEncrypted() || pdf.anyWarnings()) return false;
  QPDFObjectHandle trailer = pdf.getTrailer();
  QPDFObjectHandle size = trailer.getKey("/Size");
  QPDFObjectHandle info = trailer.getKey("/Info");
  if (!size.isInteger() || trailer.hasKey("/XRefStm") || !info.isIndirect()) return false;
  QPDFObjectHandle new_trailer = QPDFObjectHandle::newDictionary();
  for (const std::string& key : trailer.getKeys())
    if (key != "/Prev") new_trailer.replaceKey(key, trailer.getKey(key));
  const long long number = info.getObjectID();
  new_trailer.replaceKey("/Size",
                         QPDFObjectHandle::newInteger(std::max(size.getIntValue(), number + 1)));
  new_trailer.replaceKey("/Prev", QPDFObjectHandle::newInteger(static_cast<long long>(*previous)));
  std::string update = bytes.ends_with('\n') ? "" : "\n";
  const std::size_t object_at = bytes.size() + update.size();
  update += std::to_string(number) + " " + std::to_string(info.getGeneration()) + " obj\n" +
            info.unparseResolved() + "\nendobj\n";
  const std::size_t table_at = bytes.size() + update.size();
  char entry[32];
  std::snprintf(entry, sizeof entry, "%010zu %05d n \n", object_at, info.getGeneration());
  update += "xref\n" + std::to_string(number) + " 1\n" + entry + "trailer\n" +
            new_trailer.unparse() + "\nstartxref\n" + std::to_string(table_at) + "\n%%EOF\n";
  if (std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size() ||
      std::fwrite(update.data(), 1, update.size(), out) != update.size())
    throw std::runtime_error("cannot write the PDF");
  return true;
}

std::string text_of(QPDFObjectHandle info, const char* key) {
  QPDFObjectHandle value = info.getKey(key);
  return value.isString() ? value.getUTF8Value() : std::string();
}

}  // namespace

std::string pdf_creator() {
  return "Varrowen " VARROWEN_VERSION;
}

std::string pdf_date(std::chrono::system_clock::time_point when) {
  const std::string stamp = format_local_time(when, "D:%Y%m%d%H%M%S");
  const int offset = utc_offset_minutes(when);
  const int minutes = offset < 0 ? -offset : offset;
  char zone[16];
  std::snprintf(zone, sizeof zone, "%c%02d'%02d'", offset < 0 ? '-' : '+', minutes / 60,
                minutes % 60);
  return stamp + zone;
}

void write_provenance(const fs::path& input, const fs::path& output,
                      const PdfProvenance& provenance) {
  try {
    const UniqueFd fd(::open(input.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) throw std::runtime_error("cannot open " + input.string());
    std::unique_ptr<char[]> bytes;  // outlives `pdf`
    std::size_t size = 0;           // of `bytes`
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    if (!process_whole(pdf, fd.get(), input, bytes, &size))
      throw std::runtime_error("cannot read " + input.string());
    QPDFObjectHandle info = information_of(pdf);
    const std::string date = pdf_date(provenance.saved_at);
    info.replaceKey("/Title", QPDFObjectHandle::newUnicodeString(provenance.title));
    info.replaceKey("/Subject", QPDFObjectHandle::newUnicodeString(provenance.address));
    info.replaceKey("/Creator", QPDFObjectHandle::newUnicodeString(pdf_creator()));
    info.replaceKey("/CreationDate", QPDFObjectHandle::newString(date));
    info.replaceKey("/ModDate", QPDFObjectHandle::newString(date));
    if (provenance.author)
      info.replaceKey("/Author", QPDFObjectHandle::newUnicodeString(*provenance.author));

    const std::unique_ptr<std::FILE, FileClose> out(std::fopen(output.c_str(), "wbe"));
    if (!out) throw std::runtime_error("cannot create " + output.string());
    if (bytes && append_information(pdf, {bytes.get(), size}, out.get())) {
      if (std::fflush(out.get()) != 0 || std::ferror(out.get()))
        throw std::runtime_error("cannot write " + output.string());
      return;
    }
    QPDFWriter writer(pdf);
    writer.setOutputFile(output.c_str(), out.get(), false);
    // The engine's streams are copied as they are: decoding and compressing them again
    // would cost most of the time and change nothing that is read.
    writer.setCompressStreams(false);
    writer.setDecodeLevel(qpdf_dl_none);
    writer.write();
    if (std::fflush(out.get()) != 0 || std::ferror(out.get()))
      throw std::runtime_error("cannot write " + output.string());
  } catch (const std::exception& error) {
    throw std::runtime_error(std::string("writing the document information: ") + error.what());
  }
}

std::optional<RecordedSource> read_recorded_source(const fs::path& file) {
  try {
    // Only a plain file: not followed through a link, and a pipe or device never blocks.
    const UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (!fd) return std::nullopt;
    std::unique_ptr<char[]> bytes;  // outlives `pdf`
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    pdf.setAttemptRecovery(false);
    if (!process_whole(pdf, fd.get(), file, bytes)) return std::nullopt;
    QPDFObjectHandle info = pdf.getTrailer().getKey("/Info");
    if (!info.isDictionary()) return std::nullopt;
    RecordedSource source{text_of(info, "/Title"), text_of(info, "/Subject")};
    if (source.address.empty()) return std::nullopt;
    return source;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace varrowen
