#include "pdf/provenance.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFWriter.hh>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <memory>
#include <stdexcept>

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
bool process_whole(QPDF& pdf, int fd, const fs::path& name, std::unique_ptr<char[]>& bytes) {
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
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    if (!process_whole(pdf, fd.get(), input, bytes))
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
