#include "app/command_actions.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <condition_variable>
#include <filesystem>
#include <iterator>
#include <mutex>
#include <thread>

#include "app/gui_wait.h"
#include "commands/single_page.h"
#include "support/fixture_server.h"
#include "support/temp_dir.h"

namespace varrowen {

namespace {

using namespace std::chrono_literals;

// The window as start-up wires it, with stand-in commands.
class CommandActionsTest : public testing::Test {
 protected:
  // The window has to be on screen before mouse clicks are sent to it. A constructor cannot use
  // ASSERT_TRUE, which returns, hence EXPECT_TRUE.
  CommandActionsTest() {
    window_.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window_));
  }
  void wire(Commands commands) {
    window_.set_button_actions(
        worker_actions(app_, window_.pane(), window_.entries(), std::move(commands), nullptr));
  }
  void press(const char* button) {
    QTest::mouseClick(window_.findChild<QPushButton*>(button), Qt::LeftButton);
  }
  QString pane_text() { return window_.findChild<QPlainTextEdit*>("text1")->toPlainText(); }

  // Declaration order counts: app_ is built from the path of temp_, and the window is destroyed
  // before the state its actions use.
  TempDir temp_;
  AppState app_{Settings{}, TrustedAuthorities{}, temp_.path() / "CSDN"};
  MainWindow window_;
  std::atomic<bool> done_ = false;
};

TEST_F(CommandActionsTest, EachButtonRunsItsCommandInAWorker) {
  struct Case {
    const char* name;  // the button's
    const char* command;
  };
  const Case cases[] = {{"b_1", "down_1"}, {"b_test", "seach"}, {"b_x", "down_x"}};
  // These two are plain variables: the worker writes them before it sets done_, and the test reads
  // them after seeing the flag, which puts the accesses in order.
  std::thread::id worker;
  const AppState* seen_app = nullptr;
  auto stand_in = [&](const char* name) {
    // `name` is captured by value because it is a parameter of the outer lambda and is gone when
    // the command runs.
    return [&, name](CommandContext& ctx) {
      worker = std::this_thread::get_id();
      seen_app = &ctx.app;
      ctx.pane.clear();
      ctx.pane.append(std::string(name) + " read [" + ctx.entries.keyword() + "]\n");
      done_ = true;
    };
  };
  wire({stand_in("down_1"), stand_in("seach"), stand_in("down_x")});
  // The spaces at both ends show that the keyword reaches the command untrimmed: b_1 gives "down_1
  // read [  a b  ]".
  window_.findChild<QLineEdit*>("e_key")->setText("  a b  ");

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Left set from the previous case, the flag would end the wait before this command had run.
    done_ = false;
    press(c.name);
    ASSERT_TRUE(wait_for_flag(done_));
    EXPECT_EQ(pane_text().toStdString(), std::string(c.command) + " read [  a b  ]\n");
    EXPECT_NE(worker, std::this_thread::get_id());
    EXPECT_EQ(seen_app, &app_);
  }
}

TEST_F(CommandActionsTest, CommandOutputReachesThePaneInOrder) {
  std::string expected;
  for (int i = 1; i <= 100; ++i) expected += std::to_string(i) + "、page\n";
  wire({[&](CommandContext& ctx) {
          ctx.pane.clear();
          for (int i = 1; i <= 100; ++i) {
            ctx.pane.append(std::to_string(i));  // the running number stays on its line
            ctx.pane.append("、page\n");
            ctx.pane.scroll_to_end();
          }
          done_ = true;
        },
        {},
        {}});
  press("b_1");
  ASSERT_TRUE(wait_for_flag(done_));
  EXPECT_EQ(pane_text().toStdString(), expected);
}

// `running` and `overlapped` are guarded by the mutex; `ended` is atomic because the GUI thread
// polls it without the lock.
TEST_F(CommandActionsTest, PressingTwiceRunsTwoCommandsAtOnce) {
  std::mutex mutex;
  std::condition_variable changed;
  int running = 0, overlapped = 0;
  std::atomic<int> ended = 0;
  wire({{}, {}, [&](CommandContext& ctx) {
          std::unique_lock lock(mutex);
          // The count is never lowered, so both runs can see it at 2 whichever wakes first.
          ++running;
          changed.notify_all();
          // Were the second press to wait for the first run, this one would wait here alone.
          if (changed.wait_for(lock, 30s, [&] { return running == 2; })) ++overlapped;
          lock.unlock();  // the test's mutex may be gone once `ended` counts this run
          ctx.pane.append("run ended\n");
          ++ended;
        }});
  press("b_x");
  press("b_x");
  // The limit is longer than the 30 seconds a lone run would wait, so a failure to overlap shows
  // in the count below.
  ASSERT_TRUE(QTest::qWaitFor([&] { return ended == 2; }, 60000));
  QCoreApplication::processEvents();
  // Had the runs come one after the other, the first would time out with `running` at 1 and the
  // second would find 2 at once, giving 1 here.
  EXPECT_EQ(overlapped, 2);
  // The command does not clear the pane, so its lines stand after what was there.
  EXPECT_TRUE(pane_text().endsWith("run ended\nrun ended\n"));
}

TEST_F(CommandActionsTest, AFailedCommandLeavesThePaneAndTheWindowAsTheyWere) {
  wire({[&](CommandContext& ctx) {
          ctx.pane.clear();
          ctx.pane.append("before the failure\n");
          done_ = true;
          // An exception that escaped a thread would end the process, so reaching the second press
          // shows that it was caught. The flag is set before the throw, as nothing after it runs.
          throw std::runtime_error("stand-in failure");
        },
        [&](CommandContext& ctx) {
          ctx.pane.append("next command\n");
          done_ = true;
        },
        {}});
  press("b_1");
  ASSERT_TRUE(wait_for_flag(done_));
  done_ = false;
  press("b_test");
  ASSERT_TRUE(wait_for_flag(done_));
  // The second command does not clear, so any text added because of the failure would show between
  // the two lines.
  EXPECT_EQ(pane_text(), "before the failure\nnext command\n");
}

TEST(WindowWithTheRealCommand, SavesTheTypedPage) {
  FixtureServer server;
  FixtureReply page;
  page.body = "<html><head><title>窗口测试-CSDN博客</title></head><body>正文</body></html>";
  server.serve("/page", page);
  TempDir temp;
  std::filesystem::create_directories(temp.path() / "CSDN");
  // The server's own authority goes in as the extra one, through the same file reading the program
  // uses.
  AppState app(Settings{}, TrustedAuthorities::with_extra_file(server.ca_file()),
               temp.path() / "CSDN");
  MainWindow window;
  std::atomic<bool> done = false;
  // Linux lists one entry per thread of the process in this directory.
  const auto threads = [] {
    return std::distance(std::filesystem::directory_iterator("/proc/self/task"),
                         std::filesystem::directory_iterator());
  };
  // Counted before the press, so that the worker and the threads it starts come on top of this
  // number.
  const auto threads_before = threads();
  window.set_button_actions(worker_actions(app, window.pane(), window.entries(),
                                           {[&](CommandContext& ctx) {
                                              down_1(ctx);
                                              done = true;
                                            },
                                            {},
                                            {}},
                                           nullptr));
  window.show();
  window.findChild<QLineEdit*>("e_1")->setText(QString::fromStdString(server.base_url() + "/page"));
  QTest::mouseClick(window.findChild<QPushButton*>("b_1"), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return done.load(); }, 60000));
  // The worker, detached, still ends the command's context (its engines, the browser with them)
  // after the command: nothing of the test may go before it has, nor the process.
  ASSERT_TRUE(QTest::qWaitFor([&] { return threads() <= threads_before; }, 60000));
  // Delivers the pane calls still queued when the worker ended.
  QCoreApplication::processEvents();

  // The real converter fetched the page and the pane shows the saver's lines, help text gone.
  EXPECT_EQ(window.findChild<QPlainTextEdit*>("text1")->toPlainText(),
            "开始下载：窗口测试\n****转存【窗口测试】成功。\n");
  // The file is named after the page title without its site suffix: "窗口测试-CSDN博客" gives
  // "窗口测试.pdf".
  EXPECT_TRUE(std::filesystem::exists(temp.path() / "CSDN" / "窗口测试.pdf"));
}

}  // namespace

}  // namespace varrowen
