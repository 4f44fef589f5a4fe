/*
 * Checks that clear, append and scroll_to_end calls on a QtLogPane reach its QPlainTextEdit in the
 * order issued, from workers and from the GUI thread alike, and are dropped once the widget is
 * gone. Tests run a worker through from_worker, or start their own threads where delivery must be
 * held back or two workers overlap.
 */
#include "app/qt_log_pane.h"

#include <gtest/gtest.h>

#include <QScrollBar>
#include <QTest>
#include <memory>
#include <string>
#include <thread>

#include "app/gui_wait.h"

namespace varrowen {

namespace {

class QtLogPaneTest : public testing::Test {
 protected:
  QtLogPaneTest() {
    // Small enough that 100 lines overflow the view, which gives the scroll bar a range to check.
    edit_->resize(300, 120);
    edit_->show();
  }
  QString shown() const { return edit_->toPlainText(); }

  // Runs `work` on a worker thread, then delivers everything it queued.
  void from_worker(const std::function<void()>& work) {
    std::atomic<bool> done = false;
    std::thread worker([&] {
      work();
      done = true;
    });
    const bool finished = wait_for_flag(done);
    worker.join();
    ASSERT_TRUE(finished);
  }

  // Held by pointer so that a test can destroy the widget while pane_ lives on.
  std::unique_ptr<QPlainTextEdit> edit_ = std::make_unique<QPlainTextEdit>();
  QtLogPane pane_{edit_.get()};
};

TEST_F(QtLogPaneTest, WorkerCallsArriveInOrder) {
  edit_->setPlainText("old text\n");
  std::string expected;
  for (int i = 0; i < 100; ++i) expected += "line " + std::to_string(i) + "\n";
  from_worker([&] {
    pane_.clear();
    for (int i = 0; i < 100; ++i) pane_.append("line " + std::to_string(i) + "\n");
    pane_.scroll_to_end();
  });
  EXPECT_EQ(shown().toStdString(), expected);
  const QScrollBar* bar = edit_->verticalScrollBar();
  EXPECT_GT(bar->maximum(), 0);
  EXPECT_EQ(bar->value(), bar->maximum());
}

TEST_F(QtLogPaneTest, GuiThreadCallsQueueBehindEarlierWorkerCalls) {
  // Joined without processing events, so this append is still pending when clear is called. A
  // clear that acted at once would leave "issued first" in the text.
  std::thread([&] { pane_.append("issued first\n"); }).join();
  pane_.clear();
  pane_.append("issued last\n");
  QCoreApplication::processEvents();
  EXPECT_EQ(shown(), "issued last\n");
}

TEST_F(QtLogPaneTest, AppendAddsNoLineBreakOfItsOwn) {
  from_worker([&] {
    pane_.append("1");
    pane_.append("、【标题】");
    pane_.append("\n\n");
    pane_.append("end");
  });
  EXPECT_EQ(shown().toStdString(), "1、【标题】\n\nend");
}

TEST_F(QtLogPaneTest, UserTextStaysUntilCleared) {
  edit_->setFocus();
  QTest::keyClicks(edit_.get(), "typed by user");
  QTextCursor user = edit_->textCursor();
  // A cursor in the middle shows whether append writes at the end and leaves the user's position
  // alone.
  user.setPosition(5);
  edit_->setTextCursor(user);

  from_worker([&] { pane_.append("\nfrom a command\n"); });
  EXPECT_EQ(shown(), "typed by user\nfrom a command\n");
  EXPECT_EQ(edit_->textCursor().position(), 5);

  from_worker([&] {
    pane_.clear();
    pane_.append("after clear\n");
  });
  EXPECT_EQ(shown(), "after clear\n");
}

TEST_F(QtLogPaneTest, OverlappingWorkersEachKeepTheirOrder) {
  std::atomic<bool> a_done = false, b_done = false;
  auto writer = [&](char name, std::atomic<bool>& done) {
    // name is copied because the parameter is gone once writer returns; done refers to the
    // caller's flag, which outlives the thread.
    return std::thread([&, name] {
      for (int i = 0; i < 200; ++i) pane_.append(std::string(1, name) + std::to_string(i) + "\n");
      done = true;
    });
  };
  std::thread a = writer('A', a_done), b = writer('B', b_done);
  const bool finished = wait_for_flag(a_done) && wait_for_flag(b_done);
  a.join();
  b.join();
  ASSERT_TRUE(finished);

  int next_a = 0, next_b = 0;
  for (const QString& line : shown().split('\n', Qt::SkipEmptyParts)) {
    // The workers may interleave freely: A0, B0, A1 passes, but A1 before A0 fails since next_a is
    // still 0.
    int& next = line.startsWith('A') ? next_a : next_b;
    EXPECT_EQ(line.mid(1).toInt(), next) << line.toStdString();
    ++next;
  }
  EXPECT_EQ(next_a, 200);
  EXPECT_EQ(next_b, 200);
}

TEST_F(QtLogPaneTest, CallsForAGoneWidgetAreDropped) {
  // Queued while the widget lives, delivered only after it is gone.
  std::thread([&] { pane_.append("queued before the end\n"); }).join();
  edit_.reset();
  std::thread([&] {
    pane_.clear();
    pane_.append("nowhere to go\n");
    pane_.scroll_to_end();
  }).join();
  QCoreApplication::processEvents();

  // The GUI thread goes on serving other panes.
  QPlainTextEdit other;
  QtLogPane other_pane(&other);
  from_worker([&] { other_pane.append("still here\n"); });
  EXPECT_EQ(other.toPlainText(), "still here\n");
}

}  // namespace

}  // namespace varrowen
