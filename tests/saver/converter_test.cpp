/*
 * Runs page conversions with small shell scripts in place of the real wkhtmltopdf, and checks the
 * returned verdict, the output folder, the text on standard error and the processes left running.
 * The conversion tests write a script into one temporary folder, name that folder as the search
 * folder and convert into a second one, so the script's own notes (arguments, pids) stay out of
 * the output listing. The lookup tests arrange a search folder and the PATH, then check which
 * executable is chosen. A script has to be in place before the conversion that should use it.
 */
#include "saver/converter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <future>
#include <optional>
#include <thread>
#include <vector>

#include "core/verbosity.h"
#include "saver/file_name.h"
#include "support/env_override.h"
#include "support/files.h"
#include "support/fixture_server.h"
#include "support/minimal_pdf.h"
#include "support/process_probe.h"
#include "support/temp_dir.h"

namespace varrowen {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using std::chrono::steady_clock;

namespace {

// Stays above the constants derived from it, since constants in one file are initialised in the
// order of their definition. The offset below adds 1 because the match begins at the line break
// before "xref", not at the word itself.
const std::string kWholePdf = one_page_pdf();
// Where its cross-reference table starts, the figure after its "startxref".
const std::string kXrefOffset = std::to_string(kWholePdf.find("\nxref\n") + 1);

// What the saver makes of kWholePdf: the same catalog, with the document information added.
bool is_saved_whole_pdf(const std::string& saved) {
  return saved.starts_with("%PDF-1.4\n") && saved.find("/Catalog") != std::string::npos &&
         saved.find("/Subject (http://127.0.0.1/a)") != std::string::npos &&
         saved.ends_with("%%EOF\n");
}
// The same file cut off where a full disk would cut it.
const std::string kTruncatedPdf = kWholePdf.substr(0, 30);
// Differs from kWholePdf, so a plain equality check tells an untouched file from a replaced one.
const std::string kEarlierPdf = "%PDF-1.4 earlier good file\nstartxref\n9\n%%EOF\n";

// Stand-in converters get the arguments of the real one, the output last: they copy one of
// the files beside them ("whole.pdf", "truncated.pdf") there.
void write_stand_in(const fs::path& dir, const std::string& body) {
  // Both samples are written on every call, because the scripts read them through $here, the
  // folder of the script itself.
  write_file(dir / "whole.pdf", kWholePdf);
  write_file(dir / "truncated.pdf", kTruncatedPdf);
  // The name has to be the one the converter search looks for. In the script's opening lines the
  // empty loop over the arguments leaves the last of them in $out: called with "a b /t/x", it ends
  // with /t/x.
  const fs::path script = dir / "wkhtmltopdf";
  // The PATH is set for tests that empty it to hide the real converter.
  write_file(script,
             "#!/bin/sh\nPATH=/usr/bin:/bin\nfor out; do :; done\nhere=$(dirname \"$0\")\n" + body);
  // Replaces the whole mode, giving 0750. Without the execute bit the search would pass the script
  // over, as FallsBackToThePathForWhatCannotRun shows.
  fs::permissions(script, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
}

// Despite the exit status, a conversion with this script succeeds, since the file it leaves is
// whole.
const std::string writes_pdf_fails = "cat \"$here/whole.pdf\" > \"$out\"\nexit 1\n";
// Writes one argument to a line. The mere existence of "args" also proves that the script ran,
// which the test of refused addresses relies on.
const std::string records_arguments =
    "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$here/args\"\n"
    "cat \"$here/whole.pdf\" > \"$out\"\n";
// Leaves a partial file, then hangs with a child of its own; tells the test both pids.
const std::string hangs =
    "head -c 20 \"$here/whole.pdf\" > \"$out\"\n"
    "sleep 30 &\n"
    "echo \"$$ $!\" > \"$here/pids\"\n"
    "wait\n";

// Each test gets fresh folders, but the cases looped over inside one test share them, so those
// loops reset whatever an earlier case left.
class StandInTest : public ::testing::Test {
 protected:
  // Returned by value, so a test can shorten or lengthen the time limit in its own copy.
  EngineSetup settings() const {
    EngineSetup s;
    s.search_dir = bin_.path();
    s.engine.time_limit = 30s;
    return s;
  }
  bool convert(const std::string& url, const std::string& name = "page.pdf") {
    return convert_page(settings(), url, out_.path(), name, "Page");
  }

  TempDir bin_;
  TempDir out_;
};

// Only a whole PDF counts, whatever the exit status; an earlier file survives byte for byte
// every attempt that fails.
TEST_F(StandInTest, JudgesTheAttemptByTheWholeFile) {
  struct Case {
    const char* name;
    std::string script;
    bool succeeds;
  };
  // The head command drops exactly the six bytes of "%%EOF\n". The sed commands change only a line
  // consisting of nothing but the offset, so the table itself stays as it was and just the pointer
  // to it is wrong. The last case limits the rule about exit status: death by a signal fails the
  // attempt even when the file is whole.
  const Case cases[] = {
      {"exit 0 without a file", "exit 0\n", false},
      {"whole PDF, exit 1", writes_pdf_fails, true},
      {"whole PDF, trailing white space",
       "{ cat \"$here/whole.pdf\"; printf ' \\r\\n\\n'; } > \"$out\"\n", true},
      {"garbage, exit 0", "printf 'no pdf here' > \"$out\"\n", false},
      {"truncated PDF (full disk), exit 0", "cat \"$here/truncated.pdf\" > \"$out\"\n", false},
      {"no end-of-file mark", "head -c -6 \"$here/whole.pdf\" > \"$out\"\n", false},
      {"cross-reference offset past the end",
       "sed 's/^" + kXrefOffset + "$/99999/' \"$here/whole.pdf\" > \"$out\"\n", false},
      {"cross-reference offset elsewhere (a write lost midway)",
       "sed 's/^" + kXrefOffset + "$/20/' \"$here/whole.pdf\" > \"$out\"\n", false},
      {"whole PDF, then killed", "cat \"$here/whole.pdf\" > \"$out\"\nkill -KILL $$\n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write_stand_in(bin_.path(), c.script);
    // Put back for every case, because a successful one replaces it and a later failure needs
    // known bytes to compare with.
    write_file(out_.path() / "page.pdf", kEarlierPdf);
    EXPECT_EQ(convert("http://127.0.0.1/a"), c.succeeds);
    const std::string saved = file_bytes(out_.path() / "page.pdf");
    if (c.succeeds) {
      EXPECT_TRUE(is_saved_whole_pdf(saved)) << saved;
    } else {
      EXPECT_EQ(saved, kEarlierPdf);
    }
    // Holds after success and failure alike: no temporary file may remain beside the page.
    EXPECT_EQ(names_in(out_.path()), std::set<std::string>{"page.pdf"});
  }
}

// A process the converter leaves behind (here in a session of its own, beyond the reach of
// its process group) holds the output open and writes into it late.
TEST_F(StandInTest, NothingTheConverterLeavesBehindWritesAfterTheAttempt) {
  // The straggler opens the output before it writes its pid, and the script waits for that pid, so
  // the output is surely held open when the converter exits. It would write twice, through the
  // open descriptor and by name.
  write_stand_in(bin_.path(),
                 "cat \"$here/whole.pdf\" > \"$out\"\n"
                 "setsid sh -c 'exec 3>>\"$1\"; echo $$ > \"$2\"; sleep 30; "
                 "echo late >&3; echo late >> \"$1\"' sh \"$out\" \"$here/pid\" &\n"
                 "while [ ! -s \"$here/pid\" ]; do sleep 0.01; done\n");
  write_file(out_.path() / "page.pdf", kEarlierPdf);
  ASSERT_TRUE(convert("http://127.0.0.1/a"));
  const std::vector<pid_t> pids = read_pids(bin_.path() / "pid");
  ASSERT_EQ(pids.size(), 1u);
  // Gone, not even a zombie: it can write nothing any more, now or later.
  EXPECT_FALSE(process_exists(pids[0])) << "ended before the file was judged";
  const std::string saved = file_bytes(out_.path() / "page.pdf");
  EXPECT_TRUE(is_saved_whole_pdf(saved)) << saved;
  // The straggler sleeps 30 seconds before writing, so this alone would not rule out a later
  // write; the check of its pid does.
  EXPECT_EQ(saved.find("late"), std::string::npos);
  EXPECT_EQ(names_in(out_.path()), std::set<std::string>{"page.pdf"});
}

TEST_F(StandInTest, HangingConverterIsKilledAtTheTimeLimit) {
  write_stand_in(bin_.path(), hangs);
  write_file(out_.path() / "page.pdf", kEarlierPdf);
  auto s = settings();
  s.engine.time_limit = 1s;
  const auto started = steady_clock::now();
  EXPECT_FALSE(convert_page(s, "http://127.0.0.1/a", out_.path(), "page.pdf", "Page"));
  // Shows that the limit ended the run and not an early failure. There is no upper bound, so a
  // slow machine does not fail the test.
  EXPECT_GE(steady_clock::now() - started, 1s);
  EXPECT_EQ(file_bytes(out_.path() / "page.pdf"), kEarlierPdf);
  EXPECT_EQ(names_in(out_.path()), std::set<std::string>{"page.pdf"});

  const std::vector<pid_t> pids = read_pids(bin_.path() / "pids");
  // The shell and its sleep. Killing only the shell would leave the second one running.
  ASSERT_EQ(pids.size(), 2u);
  for (const pid_t pid : pids) EXPECT_FALSE(process_exists(pid)) << "killed and reaped";
}

TEST_F(StandInTest, KillRunningConvertersEndsARunInAnotherThread) {
  write_stand_in(bin_.path(), hangs);
  auto s = settings();
  // Far beyond the 60 seconds waited below, so a run that ends in that time was ended by the kill
  // and not by its limit.
  s.engine.time_limit = 600s;
  // The lambda refers to s, which must be declared before the future: the future's destructor
  // waits for the thread, so s outlives the run even if an assertion returns early.
  auto run = std::async(std::launch::async, [&] {
    return convert_page(s, "http://127.0.0.1/a", out_.path(), "p.pdf", "Page");
  });
  // Killing before the pids are written could come too early, with no child yet to kill.
  ASSERT_TRUE(wait_for_file(bin_.path() / "pids", 30s));
  const std::vector<pid_t> pids = read_pids(bin_.path() / "pids");

  kill_running_children();
  // A hang guard only: the run ends at once, far within the time limit.
  ASSERT_EQ(run.wait_for(60s), std::future_status::ready);
  EXPECT_FALSE(run.get());
  for (const pid_t pid : pids) EXPECT_FALSE(process_exists(pid));
  EXPECT_TRUE(names_in(out_.path()).empty());
}

// A failed attempt says why on standard error (at once when verbose; otherwise when its page
// is given up), in one line naming the file, never the address (its query may carry an access
// token).
TEST_F(StandInTest, FailedAttemptTellsItsCause) {
  set_verbosity(Verbosity::verbose);
  struct Case {
    const char* name;
    std::function<void()> arrange;
    const char* cause;
  };
  // The order matters: "no converter" deletes the script written by the case before it, and the
  // next case writes a new one. In the first case a folder with something in it occupies the
  // target name, so the finished file cannot be renamed over it.
  const Case cases[] = {
      {"rename refused",
       [&] {
         write_stand_in(bin_.path(), writes_pdf_fails);
         fs::create_directories(out_.path() / "page.pdf" / "occupied");
       },
       "page.pdf"},
      {"no converter", [&] { fs::remove(bin_.path() / "wkhtmltopdf"); }, "wkhtmltopdf"},
      {"no whole PDF", [&] { write_stand_in(bin_.path(), "exit 3\n"); }, "exit status 3"},
      // Its own last error line, without the address it names.
      {"the engine's own words",
       [&] {
         write_stand_in(bin_.path(),
                        "echo 'Loading page' >&2\n"
                        "echo 'Error: Failed loading page http://127.0.0.1/a?token=SECRET' >&2\n"
                        "echo 'Exit with code 1, due to unknown error.' >&2\nexit 1\n");
       },
       "exit status 1, Error: Failed loading page <address>"},
  };
  EnvOverride no_path("PATH", "");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.arrange();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(convert("http://127.0.0.1/a?token=SECRET"));
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("page.pdf"), std::string::npos) << said;
    EXPECT_NE(said.find(c.cause), std::string::npos) << said;
    EXPECT_EQ(said.find("SECRET"), std::string::npos) << said;
    // The first line break must be the last character: "a\n" gives 1 and 1, "a\nb\n" gives 1 and
    // 3. Empty text would pass too, but the checks above have excluded it.
    EXPECT_EQ(said.find('\n'), said.size() - 1) << "one line: " << said;
    // Clears the occupied folder of the first case, which would otherwise block the cases after
    // it.
    fs::remove_all(out_.path() / "page.pdf");
    EXPECT_TRUE(names_in(out_.path()).empty());
  }
  set_verbosity(Verbosity::normal);
}

TEST_F(StandInTest, PassesTheAddressAndAnAbsoluteTemporaryOutputLast) {
  write_stand_in(bin_.path(), records_arguments);
  ASSERT_TRUE(convert("http://127.0.0.1:8080/a?b=c&d=中文", "x.pdf"));
  std::istringstream args(file_bytes(bin_.path() / "args"));
  std::vector<std::string> lines;
  for (std::string line; std::getline(args, line);) lines.push_back(line);
  ASSERT_GE(lines.size(), 2u);
  // The address arrives as one argument and unchanged, its non-ASCII characters not
  // percent-encoded.
  EXPECT_EQ(lines[lines.size() - 2], "http://127.0.0.1:8080/a?b=c&d=中文");
  const fs::path output = lines.back();
  EXPECT_TRUE(output.is_absolute());
  // A temporary file in the target folder can be renamed into place without crossing file systems.
  EXPECT_EQ(output.parent_path(), fs::absolute(out_.path()));
  EXPECT_NE(output.filename(), "x.pdf");
  EXPECT_EQ(names_in(out_.path()), std::set<std::string>{"x.pdf"});
}

TEST_F(StandInTest, RefusesAddressesTheConverterCouldMisread) {
  write_stand_in(bin_.path(), records_arguments);
  struct Case {
    std::string url;
    bool accepted;
  };
  const Case cases[] = {
      {"-x", false},
      {"--version", false},
      {"file:///etc/passwd", false},
      {"ftp://h/x", false},
      {"127.0.0.1/x", false},
      {"", false},
      {"http://", false},
      {"http:///x", false},
      {" http://127.0.0.1/x", false},
      {"http://127.0.0.1/x\n--version", false},
      {"HTTP://127.0.0.1/x", true},
      {"hTtPs://127.0.0.1/x", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    // A file left by an accepted address would make the next case look as if the converter had
    // run.
    fs::remove(bin_.path() / "args");
    EXPECT_EQ(convert(c.url), c.accepted);
    EXPECT_EQ(fs::exists(bin_.path() / "args"), c.accepted) << "the converter must not run";
  }
}

TEST_F(StandInTest, FileNamesThatCannotStandInTheFolderFail) {
  write_stand_in(bin_.path(), writes_pdf_fails);
  // The last name is 304 bytes long, over the 255 that common Linux file systems allow for one
  // name.
  const std::string names[] = {
      "", ".", "..", "a/b.pdf", "../escape.pdf", std::string(300, 'x') + ".pdf"};
  for (const auto& name : names) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(convert("http://127.0.0.1/a", name));
    EXPECT_TRUE(names_in(out_.path()).empty());
  }
  // The listing of the output folder cannot show a file that went one level up, so that place is
  // checked by itself.
  EXPECT_FALSE(fs::exists(out_.path().parent_path() / "escape.pdf"));
}

TEST_F(StandInTest, ParallelRunsKeepTheirFilesApart) {
  // Marks the PDF with the page's number in its page size, keeping its length (and so its
  // offsets).
  write_stand_in(bin_.path(),
                 "eval \"url=\\${$(($# - 1))}\"\nn=${url##*/}\n"
                 "sed \"s/200 200/20$n 200/\" \"$here/whole.pdf\" > \"$out\"\n");
  // At most ten, so that the number stays one digit: page 3 turns "200 200" into "203 200", while
  // a two-digit number would lengthen the file and shift its offsets.
  constexpr int runs = 8;
  std::vector<std::future<bool>> results;
  for (int i = 0; i < runs; ++i) {
    results.push_back(std::async(std::launch::async, [this, i] {
      return convert("http://127.0.0.1/" + std::to_string(i), std::to_string(i) + ".pdf");
    }));
  }
  for (auto& result : results) EXPECT_TRUE(result.get());
  // A set drops duplicates, so two runs that ended with the same content would make it smaller
  // than the number of runs.
  std::set<std::string> contents;
  for (int i = 0; i < runs; ++i)
    contents.insert(file_bytes(out_.path() / (std::to_string(i) + ".pdf")));
  EXPECT_EQ(contents.size(), static_cast<std::size_t>(runs)) << "each file its own run's";
  EXPECT_EQ(names_in(out_.path()).size(), static_cast<std::size_t>(runs));
}

class FindConverterTest : public ::testing::Test {
 protected:
  // The converter placed here is out of reach until a test names its folder in the PATH.
  void SetUp() override { write_stand_in(on_path_.path(), writes_pdf_fails); }
  TempDir search_dir_;
  TempDir on_path_;
  TempDir empty_;
};

TEST_F(FindConverterTest, SearchDirComesBeforeThePath) {
  EnvOverride path("PATH", empty_.path().string() + ":" + on_path_.path().string());
  write_stand_in(search_dir_.path(), writes_pdf_fails);
  EXPECT_EQ(find_converter(search_dir_.path()), search_dir_.path() / "wkhtmltopdf");
}

TEST_F(FindConverterTest, FallsBackToThePathForWhatCannotRun) {
  // The empty entry between the two colons must not stop the search before the folder that follows
  // it.
  EnvOverride path("PATH", empty_.path().string() + "::" + on_path_.path().string());
  const auto expected = on_path_.path() / "wkhtmltopdf";
  EXPECT_EQ(find_converter(search_dir_.path()), expected) << "nothing in the search dir";

  write_file(search_dir_.path() / "wkhtmltopdf", "#!/bin/sh\n");
  EXPECT_EQ(find_converter(search_dir_.path()), expected) << "not executable";

  // The file has to go first, since a folder cannot be created under its name. Folders usually
  // carry execute permission, so testing that bit alone would accept this one.
  fs::remove(search_dir_.path() / "wkhtmltopdf");
  fs::create_directory(search_dir_.path() / "wkhtmltopdf");
  EXPECT_EQ(find_converter(search_dir_.path()), expected) << "a folder";
}

// The headless build is preferred, but a browser of any name in the search folder (a stand-in)
// comes before all of them on the PATH.
TEST_F(FindConverterTest, BrowserNamesInOrderSearchDirFirst) {
  struct Case {
    const char* name;
    std::vector<std::string> in_search_dir, on_path;
    std::string found;  // "dir/name" or "path/name"; empty for none
  };
  const Case cases[] = {
      {"headless build first",
       {},
       {"chromium", "chromium-headless-shell"},
       "path/chromium-headless-shell"},
      {"the desktop browser", {}, {"chromium-browser", "chromium"}, "path/chromium"},
      {"Ubuntu's name", {}, {"chromium-browser"}, "path/chromium-browser"},
      {"a stand-in beside beats the PATH",
       {"chromium"},
       {"chromium-headless-shell"},
       "dir/chromium"},
      {"none", {}, {}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir, path;
    const auto put = [](const fs::path& file) {
      write_file(file, "#!/bin/sh\n");
      fs::permissions(file, fs::perms::owner_all);
    };
    for (const auto& name : c.in_search_dir) put(dir.path() / name);
    for (const auto& name : c.on_path) put(path.path() / name);
    EnvOverride on_path("PATH", path.path().string());
    const auto found = find_browser(dir.path());
    if (c.found.empty()) {
      EXPECT_EQ(found, std::nullopt);
      continue;
    }
    const fs::path where = c.found.starts_with("dir/") ? dir.path() : path.path();
    // Takes the name after the slash: in "dir/chromium" the slash is at 3, so the name starts at
    // 4.
    EXPECT_EQ(found, where / c.found.substr(c.found.find('/') + 1));
  }
}

TEST_F(FindConverterTest, ConverterRemovedBetweenAttemptsFailsTheNextOne) {
  // With no PATH to fall back on, the converter in the search folder is the only one that can be
  // found.
  EnvOverride path("PATH", "");
  EngineSetup settings;
  settings.search_dir = search_dir_.path();
  write_stand_in(search_dir_.path(), writes_pdf_fails);
  EXPECT_TRUE(convert_page(settings, "http://127.0.0.1/a", empty_.path(), "a.pdf", "Page"));

  fs::remove(search_dir_.path() / "wkhtmltopdf");
  EXPECT_EQ(find_converter(search_dir_.path()), std::nullopt);
  // The same settings worked a moment ago, so the converter must be looked up again for each
  // attempt and not remembered.
  EXPECT_FALSE(convert_page(settings, "http://127.0.0.1/b", empty_.path(), "b.pdf", "Page"));
  EXPECT_EQ(names_in(empty_.path()), std::set<std::string>{"a.pdf"});
}

}  // namespace

}  // namespace varrowen
