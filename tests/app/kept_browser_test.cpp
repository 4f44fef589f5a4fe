// The window keeps its browser between commands: the second page saved there is printed by
// the browser that printed the first, which goes after `browser_idle` without a page and when
// the window closes, its profile folder with it.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>

#include "app/gui_wait.h"
#include "app/window_startup.h"
#include "commands/single_page.h"
#include "support/fixture_server.h"
#include "support/pdf_reading.h"
#include "support/process_probe.h"
#include "support/temp_dir.h"

namespace varrowen {

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class KeptBrowserTest : public testing::Test {
 protected:
  KeptBrowserTest() {
    FixtureReply page;
    // It shows what an earlier save of it left in the browser, then leaves something.
    page.body =
        "<html><head><title>窗口页</title></head><body><p>正文</p><p id=\"seen\"></p><script>"
        "document.getElementById('seen').textContent = 'seen:' +"
        " (localStorage.getItem('k') || 'none') + ':' + (document.cookie || 'none');"
        "localStorage.setItem('k', 'kept'); document.cookie = 'c=kept; max-age=3600';"
        "</script></body></html>";
    server_.serve("/page", page);
    fs::create_directories(temp_.path() / "CSDN");
    Settings settings;
    settings.engine.choice = EngineChoice::chromium;
    app_ = std::make_unique<AppState>(
        settings, TrustedAuthorities::with_extra_file(server_.ca_file()), temp_.path() / "CSDN");
  }

  // The window with its browser kept for `idle`; b_1 saves the page and notes which browser
  // printed it, and where that browser's profile is.
  void open(std::chrono::seconds idle) {
    kept_ = std::make_shared<KeptEngines>(app_->engines_setup, app_->trust(), idle);
    window_ = build_window(*app_,
                           {[this](CommandContext& ctx) {
                              down_1(ctx);
                              const pid_t browser = ctx.engines.browser_pid();
                              std::lock_guard lock(mutex_);
                              printed_by_ = browser;
                              profile_ = browser_profile_of(browser).value_or("");
                              done_ = true;
                            },
                            {},
                            {}},
                           kept_);
    window_->show();
    window_->findChild<QLineEdit*>("e_1")->setText(
        QString::fromStdString(server_.base_url() + "/page"));
  }

  // Presses b_1 and waits for its command; the pid of the browser that printed the page.
  pid_t save() {
    done_ = false;
    QTest::mouseClick(window_->findChild<QPushButton*>("b_1"), Qt::LeftButton);
    EXPECT_TRUE(wait_for_flag(done_));
    EXPECT_TRUE(fs::exists(temp_.path() / "CSDN" / "窗口页.pdf"));
    std::lock_guard lock(mutex_);
    return printed_by_;
  }
  fs::path printing_profile() {
    std::lock_guard lock(mutex_);
    return profile_;
  }

  FixtureServer server_;
  TempDir temp_;
  std::unique_ptr<AppState> app_;
  std::shared_ptr<KeptEngines> kept_;
  std::unique_ptr<MainWindow> window_;
  std::atomic<bool> done_ = false;
  std::mutex mutex_;
  pid_t printed_by_ = -1;
  fs::path profile_;
};

TEST_F(KeptBrowserTest, TheNextSaveReusesTheBrowserUntilTheWindowCloses) {
  open(300s);
  const pid_t first = save();
  ASSERT_GT(first, 0);
  // The command has given the engines back, with their browser running.
  ASSERT_TRUE(QTest::qWaitFor([&] { return kept_->browser_pid() == first; }, 30000));
  EXPECT_EQ(save(), first);
  const fs::path profile = printing_profile();
  ASSERT_FALSE(profile.empty());
  ASSERT_TRUE(QTest::qWaitFor([&] { return kept_->browser_pid() == first; }, 30000));

  window_->close();
  EXPECT_EQ(kept_->browser_pid(), -1);
  EXPECT_FALSE(process_exists(first));
  EXPECT_FALSE(fs::exists(profile));
}

// The kept browser keeps nothing of a page between saves: neither its storage nor its cookies.
TEST_F(KeptBrowserTest, TheNextSaveFindsNothingTheLastOneLeft) {
  open(300s);
  const fs::path saved = temp_.path() / "CSDN" / "窗口页.pdf";
  const pid_t first = save();
  EXPECT_NE(pdf_text(saved).find("seen:none:none"), std::string::npos) << pdf_text(saved);
  fs::remove(saved);
  ASSERT_TRUE(QTest::qWaitFor([&] { return kept_->browser_pid() == first; }, 30000));
  EXPECT_EQ(save(), first);
  EXPECT_NE(pdf_text(saved).find("seen:none:none"), std::string::npos) << pdf_text(saved);
}

TEST_F(KeptBrowserTest, TheBrowserGoesAfterTheIdleBound) {
  open(1s);
  const pid_t browser = save();
  ASSERT_GT(browser, 0);
  const fs::path profile = printing_profile();
  ASSERT_FALSE(profile.empty());
  // Half a minute is a guard against hanging, not a measure.
  EXPECT_TRUE(
      QTest::qWaitFor([&] { return !process_exists(browser) && !fs::exists(profile); }, 30000));
  EXPECT_TRUE(window_->isVisible());
}

}  // namespace

}  // namespace varrowen
