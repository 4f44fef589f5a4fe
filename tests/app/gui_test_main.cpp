// The GUI suites need one QApplication for the whole run; they draw off screen so that no
// display is needed.
#include <gtest/gtest.h>

#include <QApplication>

#include "app/fonts.h"

int main(int argc, char** argv) {
  using namespace varrowen;
  testing::InitGoogleTest(&argc, argv);
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  install_font_substitutions();  // as the program does before its window
  return RUN_ALL_TESTS();
}
