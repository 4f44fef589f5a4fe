// A stand-in browser for provoking failures: it speaks just enough of the DevTools pipe
// protocol (NUL-ended JSON on descriptors 3 and 4) to print a small PDF, and misbehaves as the
// file "mode" beside its path says:
//   whole        answers everything; the PDF comes in two chunks
//   hangs        never answers Page.printToPDF
//   dies-once    the first run dies after the first chunk of the PDF; later runs print whole
//   short        the stream ends (eof) after its first chunk
//   garbage      answers Page.printToPDF with what is not JSON
//   no-print     refuses Page.printToPDF with an error answer
//   image-late   the page shows an image, whose bytes it says it does not hold when first
//                asked (Page.getResourceContent), as a browser may just after the image loaded
// In every mode the capture of the page (a Runtime.evaluate that reads the document's
// outerHTML) is answered with a small document holding "FakePageText".
// It appends its arguments, one per line, a line "HOME=<its home>" and a line "--" to the file
// "args" there.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "support/minimal_pdf.h"

namespace varrowen {

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

const std::string kWholePdf = one_page_pdf();

// The image of mode "image-late": an 8 × 8 red PNG, as base64.
const char* const kImageAddress = "http://127.0.0.1:1/late.png";
const char* const kImagePng =
    "iVBORw0KGgoAAAANSUhEUgAAAAgAAAAICAIAAABLbSncAAAAEUlEQVR4nGM4ISeHFTEMLQkAkL9BAbKfPiIAAAAASUVORK"
    "5"
    "CYII=";

std::string base64(const std::string& bytes) {
  static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  unsigned bits = 0;
  int count = 0;
  for (const char c : bytes) {
    bits = (bits << 8) | static_cast<unsigned char>(c);
    count += 8;
    while (count >= 6) {
      count -= 6;
      out += alphabet[(bits >> count) & 63];
    }
  }
  if (count > 0) out += alphabet[(bits << (6 - count)) & 63];
  while (out.size() % 4 != 0) out += '=';
  return out;
}

void send(const json& message) {
  const std::string text = message.dump() + std::string(1, '\0');
  for (std::size_t done = 0; done < text.size();) {
    const ssize_t n = write(4, text.data() + done, text.size() - done);
    if (n <= 0) _exit(3);
    done += static_cast<std::size_t>(n);
  }
}

bool next_message(std::string& buffer, json& message) {
  for (;;) {
    const auto end = buffer.find('\0');
    if (end != std::string::npos) {
      message = json::parse(buffer.substr(0, end));
      buffer.erase(0, end + 1);
      return true;
    }
    char chunk[4096];
    const ssize_t n = read(3, chunk, sizeof chunk);
    if (n <= 0) return false;
    buffer.append(chunk, static_cast<std::size_t>(n));
  }
}

}  // namespace

}  // namespace varrowen

int main(int argc, char** argv) {
  using namespace varrowen;
  const fs::path here = fs::path(argv[0]).parent_path();
  {
    std::ofstream args(here / "args", std::ios::app);
    for (int i = 1; i < argc; ++i) {
      const std::string arg = argv[i];
      args << arg << "\n";
      if (arg.starts_with("--user-data-dir=")) {
        struct stat info {};
        if (stat(arg.substr(16).c_str(), &info) == 0)
          args << "user-data-dir mode " << std::oct << (info.st_mode & 0777) << std::dec << "\n";
      }
    }
    const char* home = std::getenv("HOME");
    args << "HOME=" << (home != nullptr ? home : "") << "\n--\n";
  }
  std::string mode;
  std::ifstream(here / "mode") >> mode;
  // Runs are counted, so that a misbehaviour can be limited to the first one.
  int runs = 0;
  std::ifstream(here / "runs") >> runs;
  std::ofstream(here / "runs") << runs + 1;
  const bool first_run = runs == 0;

  const std::size_t half = kWholePdf.size() / 2;
  std::string buffer;
  json message;
  int chunks_read = 0;
  int images_asked = 0;
  while (next_message(buffer, message)) {
    const std::string method = message["method"];
    json reply = {{"id", message["id"]}, {"result", json::object()}};
    if (message.contains("sessionId")) reply["sessionId"] = message["sessionId"];
    json& result = reply["result"];
    json event;
    if (method == "Target.createBrowserContext") {
      result["browserContextId"] = "C1";
    } else if (method == "Target.disposeBrowserContext" && mode == "keeps-context" && first_run) {
      send({{"id", message["id"]}, {"error", {{"code", -32000}, {"message", "Cannot dispose"}}}});
      continue;
    } else if (method == "Target.createTarget") {
      result["targetId"] = "T1";
    } else if (method == "Target.attachToTarget") {
      result["sessionId"] = "S1";
    } else if (method == "Page.navigate") {
      result = {{"frameId", "T1"}, {"loaderId", "L1"}};
      event = {{"method", "Page.lifecycleEvent"},
               {"sessionId", "S1"},
               {"params", {{"name", "load"}, {"frameId", "T1"}, {"loaderId", "L1"}}}};
    } else if (method == "Runtime.evaluate" &&
               message["params"].value("expression", "").find("outerHTML") != std::string::npos) {
      result = {
          {"result",
           {{"type", "object"},
            {"value",
             {{"html", "<html><head><title>Fake</title></head><body><p>FakePageText</p>" +
                           std::string(mode == "image-late"
                                           ? "<img src=\"" + std::string(kImageAddress) + "\">"
                                           : "") +
                           "</body></html>"},
              {"title", "Fake"},
              {"images", mode == "image-late" ? json::array({kImageAddress}) : json::array()}}}}}};
    } else if (method == "Page.getResourceTree") {
      result = {{"frameTree",
                 {{"frame", {{"id", "T1"}}},
                  {"resources", json::array({{{"url", kImageAddress}, {"type", "Image"}}})}}}};
    } else if (method == "Page.getResourceContent") {
      if (images_asked++ == 0) {
        send({{"id", message["id"]},
              {"sessionId", message["sessionId"]},
              {"error", {{"code", -32000}, {"message", "Resource was not cached"}}}});
        continue;
      }
      result = {{"content", kImagePng}, {"base64Encoded", true}};
    } else if (method == "Page.printToPDF") {
      if (mode == "hangs") pause();
      if (mode == "no-print") {
        send({{"id", message["id"]},
              {"sessionId", message["sessionId"]},
              {"error", {{"code", -32000}, {"message", "Printing failed"}}}});
        continue;
      }
      if (mode == "garbage") {
        send("not a message");
        const std::string text = "{oops";
        if (write(4, text.c_str(), text.size() + 1) < 0) return 3;
        continue;
      }
      result["stream"] = "P1";
    } else if (method == "IO.read") {
      if (mode == "dies-once" && first_run && chunks_read == 1) kill(getpid(), SIGKILL);
      const std::string part =
          chunks_read == 0 ? kWholePdf.substr(0, half) : kWholePdf.substr(half);
      result = {{"data", base64(part)},
                {"base64Encoded", true},
                {"eof", chunks_read == 1 || mode == "short"}};
      ++chunks_read;
    }
    send(reply);
    if (!event.is_null()) send(event);
  }
  return 0;
}
