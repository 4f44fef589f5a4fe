#include "app/window_startup.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "support/fixture_server.h"
#include "support/search_services.h"
#include "support/temp_dir.h"

namespace varrowen {

namespace {

// The window the program builds, with the real commands and the search services on loopback.
// Each command is told apart by what it writes for inputs it refuses or finds nothing for, so
// no page is fetched or saved.
TEST(WindowStartup, EachButtonStartsItsOwnCommand) {
  FixtureServer server;
  SearchServices services(server);
  TempDir temp;
  AppState app(SearchServices::settings_for(server.base_url()),
               TrustedAuthorities::with_extra_file(server.ca_file()), temp.path() / "CSDN");
  const std::unique_ptr<MainWindow> window = build_window(app);
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  window->findChild<QLineEdit*>("e_1")->setText("x");
  window->findChild<QLineEdit*>("e_key")->setText("k");
  window->findChild<QLineEdit*>("e_page")->setText("0");
  auto* text1 = window->findChild<QPlainTextEdit*>("text1");

  struct Case {
    const char* name;
    const char* button;
    QString pane;
  };
  const Case cases[] = {
      {"down_1", "b_1", "x\n您输入的不正确的网址，请重新输入。\n"},
      {"seach", "b_test", "========没有搜索到可转存网页========\n"},
      {"down_x", "b_x", "========没有可转存网页========\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QTest::mouseClick(window->findChild<QPushButton*>(c.button), Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return text1->toPlainText() == c.pane; }, 30000))
        << text1->toPlainText().toStdString();
  }
}

}  // namespace

}  // namespace varrowen
