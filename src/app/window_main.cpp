// The window: what `varrowen` runs when started without arguments.
#include <QApplication>
#include <cstdlib>
#include <iostream>

#include "app/settings_problems.h"
#include "app/window_startup.h"
#include "commands/startup.h"
#include "saver/converter.h"

int main(int argc, char** argv) {
  using namespace varrowen;
  const StartUp started = start_up(std::cerr);

  QApplication qt(argc, argv);
  const std::unique_ptr<MainWindow> window = build_window(*started.app);
  show_settings_problems(window->pane(), started.settings_problems);
  window->show();
  qt.exec();

  // Workers still running are abandoned: ending here skips every destructor they might
  // still be using, and no engine, browser profile, unfinished or temporary file is left
  // behind.
  end_of_program(started.app->output_dir());
  std::_Exit(EXIT_SUCCESS);
}
