/*
 * Checks parse_proc_stat on made-up stat lines, whole and damaged, and then read_proc_stat on the
 * running test process, whose parent and group the system calls can confirm.
 */
#include "process/proc_stat.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <optional>
#include <string>

namespace varrowen {

namespace {

// Fields 3 to 25 of a stat line, the tick counts 14-17 being 7, 3, 2 and `children_system`.
std::string fields_after_name(const std::string& children_system = "1") {
  return "S 1 1234 1234 0 -1 4194560 100 0 0 0 7 3 2 " + children_system +
         " 20 0 1 0 100 1000000 250 18446744073709551615\n";
}

TEST(ProcStatTest, ReadsTheFieldsAfterTheName) {
  struct Case {
    const char* name;
    std::string line;
    std::optional<ProcStat> stat;
  };
  // The ticks are the sum of fields 14-17, here 13; with -5 in field 17 the sum stays at 12
  // instead of falling to 7.
  const ProcStat usual{'S', 1, 1234, 7 + 3 + 2 + 1, 250};
  // The name ends at the last closing parenthesis, as it may hold some itself. In the last case
  // substr(9) drops "S 1 1234 ", so the fields stay aligned and only the parent is not a number.
  const Case cases[] = {
      {"usual", "1234 (sh) " + fields_after_name(), usual},
      {"a name with spaces and parentheses", "1234 (a) (b c) ) " + fields_after_name(), usual},
      {"a count below zero counts none", "1234 (sh) " + fields_after_name("-5"),
       ProcStat{'S', 1, 1234, 7 + 3 + 2, 250}},
      {"cut before the resident size", "1234 (sh) S 1 1234 1234 0 -1 4194560 100 0 0 0 7 3 2 1",
       std::nullopt},
      {"no name", "1234 sh " + fields_after_name(), std::nullopt},
      {"not a number", "1234 (sh) S x 1234 " + fields_after_name().substr(9), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto stat = parse_proc_stat(c.line);
    ASSERT_EQ(stat.has_value(), c.stat.has_value());
    // Both are empty or both are set by now, so c.stat can be dereferenced below.
    if (!stat) continue;
    EXPECT_EQ(stat->state, c.stat->state);
    EXPECT_EQ(stat->parent, c.stat->parent);
    EXPECT_EQ(stat->group, c.stat->group);
    EXPECT_EQ(stat->ticks, c.stat->ticks);
    EXPECT_EQ(stat->resident_pages, c.stat->resident_pages);
  }
}

TEST(ProcStatTest, ReadsThisProcess) {
  const auto stat = read_proc_stat(getpid());
  ASSERT_TRUE(stat.has_value());
  // A process reading its own entry is running at that moment.
  EXPECT_EQ(stat->state, 'R');
  EXPECT_EQ(stat->parent, getppid());
  EXPECT_EQ(stat->group, getpgrp());
  EXPECT_GT(stat->resident_pages, 0u);
}

}  // namespace

}  // namespace varrowen
