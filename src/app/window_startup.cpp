#include "app/window_startup.h"

#include "app/fonts.h"
#include "commands/batch_save.h"
#include "commands/search_preview.h"
#include "commands/single_page.h"

namespace varrowen {

Commands program_commands() {
  return {.down_1 = down_1, .seach = seach, .down_x = down_x};
}

std::unique_ptr<MainWindow> build_window(AppState& app) {
  install_font_substitutions();
  auto window = std::make_unique<MainWindow>();
  window->set_button_actions(
      worker_actions(app, window->pane(), window->entries(), program_commands()));
  return window;
}

}  // namespace varrowen
