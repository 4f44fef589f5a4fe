#include "saver/attempt_report.h"

#include <gtest/gtest.h>

#include <string>

#include "core/verbosity.h"

namespace varrowen {

namespace {

std::string said_for(const std::string& line) {
  testing::internal::CaptureStderr();
  report_failed_attempt(line);
  return testing::internal::GetCapturedStderr();
}

// The line reaches a terminal as one line of text of bounded length, without the page's
// address, whatever the converter wrote into its cause.
TEST(AttemptReport, SaysOneSafeLine) {
  set_verbosity(Verbosity::verbose);
  struct Case {
    const char* name;
    std::string line;
    std::string said;
  };
  const Case cases[] = {
      {"plain", "converter: saving \"a.pdf\" failed: exit status 1",
       "converter: saving \"a.pdf\" failed: exit status 1\n"},
      {"the converter's own error naming the page",
       "failed: Error: Failed loading page HTTPS://127.0.0.1/a?token=SECRET (ignore) "
       "http://x/y.css",
       "failed: Error: Failed loading page <address> (ignore) <address>\n"},
      {"line breaks and escapes", "a\r\nb\x1b[2J\u009Bc\x7F", "a  b [2J c \n"},
      {"bytes that are not UTF-8",
       "a\xFF"
       "b",
       "a\uFFFDb\n"},
      {"long, cut at a character", std::string(1021, 'x') + "长长",
       std::string(1021, 'x') + "\u2026\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(said_for(c.line), c.said);
  }
  set_verbosity(Verbosity::normal);
}

// Unless verbose, only a page given up says why: its last attempt's line, once.
TEST(AttemptReport, NotVerboseSaysOnlyTheLastAttemptOfAPageGivenUp) {
  for (const Verbosity verbosity : {Verbosity::normal, Verbosity::quiet}) {
    set_verbosity(verbosity);
    testing::internal::CaptureStderr();
    report_failed_attempt("first");
    report_failed_attempt("second");
    report_given_up();
    report_given_up();  // nothing new to say
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "second\n");
  }
  set_verbosity(Verbosity::normal);
}

}  // namespace

}  // namespace varrowen
