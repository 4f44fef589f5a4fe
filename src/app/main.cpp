#include <QApplication>
#include <cstdlib>
#include <iostream>

#include "app/command_actions.h"
#include "app/fonts.h"
#include "app/main_window.h"
#include "app/settings_problems.h"
#include "commands/batch_save.h"
#include "commands/search_preview.h"
#include "commands/single_page.h"
#include "commands/startup.h"
#include "saver/converter.h"

int main(int argc, char** argv) {
  const StartUp started = start_up(std::cerr);

  QApplication qt(argc, argv);
  install_font_substitutions();
  MainWindow window;  // shows the help text
  show_settings_problems(window.pane(), started.settings_problems);
  window.set_button_actions(
      worker_actions(*started.app, window.pane(), window.entries(), {down_1, seach, down_x}));
  window.show();
  qt.exec();

  // Workers still running are abandoned: ending here skips every destructor they might
  // still be using, and no converter is left behind.
  kill_running_converters();
  std::_Exit(EXIT_SUCCESS);
}
