// Measuring a process tree, and the watch over one attempt, on trees of known cost made of
// tree_load processes.
#include "process/process_tree.h"

#include <gtest/gtest.h>

#include <string>

#include "process/child_process.h"
#include "process/resource_watch.h"
#include "support/files.h"
#include "support/process_probe.h"
#include "support/temp_dir.h"

namespace varrowen {

using namespace std::chrono_literals;

namespace {

const std::string kLoad = VARROWEN_TREE_LOAD;
constexpr std::uint64_t kMiB = 1024 * 1024;

ChildProcess shell(const std::string& script) {
  return ChildProcess::spawn({"/bin/sh", "-c", script});
}

class ProcessTreeTest : public ::testing::Test {
 protected:
  std::string file(const char* name) const { return (dir_.path() / name).string(); }
  void wait_for(const char* name) const {
    ASSERT_TRUE(wait_for_file(dir_.path() / name, 60s)) << name;  // a hang guard only
  }
  TempDir dir_;
};

// A child, a grandchild, and an orphan whose parent ended at once (it stays in the group and
// comes to this process) each hold 40 MiB; the shells around them next to nothing.
TEST_F(ProcessTreeTest, MemoryIsSummedOverTheWholeTreeAndItsOrphans) {
  ChildProcess tree =
      shell(kLoad + " hold 40 " + file("child") + " &\n" + "/bin/sh -c '" + kLoad + " hold 40 " +
            file("grandchild") + "; true' &\n" +  // the inner shell stays, so this is a grandchild
            "(" + kLoad + " hold 40 " + file("orphan") + " &)\n" + "wait\n");
  for (const char* name : {"child", "grandchild", "orphan"}) wait_for(name);

  const ProcessTreeUsage usage = measure_process_tree(tree.pid());
  EXPECT_TRUE(usage.complete);
  EXPECT_EQ(usage.members.size(), 5u);  // two shells and three holders
  // Any one holder left out, and a sum falls below 120 MiB; one counted twice, above 150.
  EXPECT_GE(usage.resident_bytes, 120 * kMiB);
  EXPECT_LT(usage.resident_bytes, 150 * kMiB);
  EXPECT_GE(proportional_memory(usage.members), 120 * kMiB);
  EXPECT_LT(proportional_memory(usage.members), 150 * kMiB);

  EXPECT_EQ(ResourceWatch(tree.pid(), {110, 60s}).exceeded(), "memory limit 110 MiB reached");
  ResourceWatch roomy(tree.pid(), {200, 60s});
  EXPECT_EQ(roomy.exceeded(), std::nullopt);
  EXPECT_GE(roomy.peak_memory_bytes(), 120 * kMiB);
}

// Pages shared between processes (a browser's code and what its forked processes inherit)
// count once: the resident sum counts them in each process, and must not end the attempt.
TEST_F(ProcessTreeTest, SharedPagesCountOnceAgainstTheLimit) {
  ChildProcess tree = shell(kLoad + " share 100 " + file("shared") + "\nwait\n");
  wait_for("shared");
  const ProcessTreeUsage usage = measure_process_tree(tree.pid());
  ASSERT_EQ(usage.members.size(), 3u);  // the shell, the holder and its fork
  EXPECT_GE(usage.resident_bytes, 200 * kMiB);
  EXPECT_GE(proportional_memory(usage.members), 100 * kMiB);
  EXPECT_LT(proportional_memory(usage.members), 120 * kMiB);

  ResourceWatch watch(tree.pid(), {150, 60s});
  EXPECT_EQ(watch.exceeded(), std::nullopt);
  EXPECT_EQ(watch.exceeded(), std::nullopt);  // the second on the estimate from the first
  EXPECT_EQ(ResourceWatch(tree.pid(), {90, 60s}).exceeded(), "memory limit 90 MiB reached");
}

// Processor time of children that ended counts (the shell reaped them), but only what was used
// since the watch was made: a browser living across attempts is charged per attempt.
TEST_F(ProcessTreeTest, ProcessorTimeCountsEndedChildrenSinceTheWatchStarted) {
  ChildProcess tree =
      shell(kLoad + " spin 1.5\n" + "echo done > " + file("first") + "\n" + "while [ ! -e " +
            file("go") + " ]; do sleep 0.05; done\n" + "/bin/sh -c '" + kLoad +
            " spin 1.5; true'\n" + "echo done > " + file("second") + "\n" + "sleep 600\n");
  wait_for("first");
  EXPECT_GE(measure_process_tree(tree.pid()).cpu, 1400ms);

  ResourceWatch watch(tree.pid(), {4096, 1s});
  EXPECT_EQ(watch.exceeded(), std::nullopt);
  EXPECT_LT(watch.cpu_used(), 500ms);

  write_file(dir_.path() / "go", "go");
  wait_for("second");
  EXPECT_EQ(watch.exceeded(), "processor time limit 1 s reached");
  // The first 1.5 s are not charged again.
  EXPECT_GE(watch.cpu_used(), 1400ms);
  EXPECT_LT(watch.cpu_used(), 2500ms);
}

// A tree that forks without end is read only in part, and that alone ends the attempt.
TEST_F(ProcessTreeTest, TreeLargerThanTheCapIsCutShortAndPassesABound) {
  ChildProcess tree = shell(
      "i=0; while [ $i -lt 300 ]; do sleep 600 & i=$((i + 1)); done\n"
      "echo done > " +
      file("started") + "\nwait\n");
  wait_for("started");
  const ProcessTreeUsage usage = measure_process_tree(tree.pid());
  EXPECT_FALSE(usage.complete);
  EXPECT_EQ(usage.members.size(), kMaxTreeProcesses);
  EXPECT_EQ(ResourceWatch(tree.pid(), {}).exceeded(), "process limit 256 reached");
}

}  // namespace

}  // namespace varrowen
