#include "app/settings_problems.h"

#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/help_text.h"
#include "app/main_window.h"
#include "commands/startup.h"
#include "support/temp_dir.h"

namespace varrowen {

namespace {

namespace fs = std::filesystem;

// What main() does with a settings file that has a problem: start-up reports it, the window
// shows it after the help text.
TEST(SettingsProblems, ShownInThePaneAfterTheHelpText) {
  TempDir temp;
  const fs::path previous = fs::current_path();
  fs::current_path(temp.path());
  std::ofstream("varrowen.ini") << "[search]\nsearch_origin = so.csdn.net ; no scheme\n";
  std::ostringstream err;
  const StartUp started = start_up(err);
  fs::current_path(previous);
  ASSERT_EQ(started.settings_problems.size(), 1u);

  MainWindow window;
  show_settings_problems(window.pane(), started.settings_problems);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  QCoreApplication::processEvents();

  auto* text1 = window.findChild<QPlainTextEdit*>("text1");
  ASSERT_NE(text1, nullptr);
  EXPECT_EQ(text1->toPlainText().toStdString(),
            help_text() +
                "设置文件 varrowen.ini 第 2 行：[search] search_origin "
                "的值不是 http 或 https 网址，改用内置值。\n");
}

}  // namespace

}  // namespace varrowen
