#include <QApplication>
#include <cstdlib>
#include <iostream>

#include "app/command_actions.h"
#include "app/fonts.h"
#include "app/main_window.h"
#include "app/startup.h"
#include "saver/converter.h"
#include "saver/single_page.h"
#include "search/batch_save.h"
#include "search/search_preview.h"

int main(int argc, char** argv) {
  // err_sum starts at 0 with the state's failure list, made below.
  prepare_output_folder(kOutputDir);
  const Settings settings = load_settings(kSettingsFile);
  AppState app(settings, load_trust(settings, std::cerr), kOutputDir);

  QApplication qt(argc, argv);
  install_font_substitutions();
  MainWindow window;  // shows the help text
  window.set_button_actions(
      worker_actions(app, window.pane(), window.entries(), {down_1, seach, down_x}));
  window.show();
  qt.exec();

  // Workers still running are abandoned: ending here skips every destructor they might
  // still be using, and no converter is left behind.
  kill_running_converters();
  std::_Exit(EXIT_SUCCESS);
}
