#include "core/part_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "core/temporary_items.h"
#include "core/unfinished_output.h"
#include "support/files.h"
#include "support/temp_dir.h"
#include "support/traced_child.h"

namespace varrowen {

namespace fs = std::filesystem;

namespace {

// Once the file has its final name it is saved: a folder that then cannot be synced is said
// on standard error, and the file is not taken for a failure (which a writer would retry and
// give up, with the file in place).
TEST(PartFile, FolderNotSyncedAfterTheRenameStillCommits) {
  if (!kTracingSupported) GTEST_SKIP() << "the tracing of system calls is written for x86-64";
  TempDir dir;
  write_file(dir.path() / "a.pdf", "earlier");
  const fs::path said = dir.path() / "stderr.txt";
  const int status = run_with_syncs_failing_after_a_rename([&] {
    const int err = ::open(said.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (err < 0 || dup2(err, STDERR_FILENO) < 0) return 2;
    PartFile part(dir.path() / "a.pdf");
    write_file(part.path(), "new");
    part.commit();
    return 0;
  });
  EXPECT_EQ(status, 0) << "commit() threw";
  EXPECT_EQ(file_bytes(dir.path() / "a.pdf"), "new");
  EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"a.pdf", "stderr.txt"}));
  EXPECT_EQ(file_bytes(said), "varrowen: a saved file is in place, but its folder " +
                                  dir.path().string() + " was not synced: Input/output error\n");
}

// Every writer's unfinished file has a name of one rule, which the end of the program's sweep
// goes by: a PartFile's says what it holds, the engine's is the PDF it writes. A folder is the
// temporary items' to remove, and what is not this process's stays.
TEST(UnfinishedOutputs, TheSweepRemovesWhatEachWriterLeaves) {
  TempDir dir;
  write_file(dir.path() / "saved.pdf", "saved");
  const std::string another_process = ".varrowen-" + std::to_string(getpid() + 1) + "-0.pdf.part";
  write_file(dir.path() / another_process, "theirs");

  PartFile markdown(dir.path() / "a.md");
  PartFile book(dir.path() / "书.pdf");
  const fs::path engine_output = unfinished_file_path(dir.path(), ".pdf.part");
  for (const fs::path& file : {markdown.path(), book.path(), engine_output}) write_file(file, "x");
  EXPECT_TRUE(markdown.path().filename().string().ends_with(".md.part"));
  EXPECT_TRUE(book.path().filename().string().ends_with(".pdf.part"));
  const TemporaryItem folder =
      temporary_items().make_folder_in(dir.path(), unfinished_folder_pattern());
  write_file(folder.path() / "image.png", "x");

  remove_unfinished_files(dir.path());
  EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"saved.pdf", another_process,
                                                         folder.path().filename().string()}));
}

}  // namespace

}  // namespace varrowen
