/*
 * Builds the main window, wires its buttons to workers and ties the shared engines to the window's
 * life. The one-argument build_window supplies the program's commands and new engines made from
 * the app's setup, trust and settings, then hands over to the other overload, which does the
 * building. There the same engines go both to the worker actions and to an event filter that
 * closes them.
 */
#include "app/window_startup.h"

#include <QEvent>

#include "app/fonts.h"
#include "commands/batch_save.h"
#include "commands/search_preview.h"
#include "commands/single_page.h"

namespace varrowen {

Commands program_commands() {
  return {.down_1 = down_1, .seach = seach, .down_x = down_x};
}

namespace {

// Closes the kept engines when the window closes: the browser is never kept past it.
class CloseWithWindow : public QObject {
 public:
  CloseWithWindow(QWidget& window, std::shared_ptr<KeptEngines> kept)
      : QObject(&window), kept_(std::move(kept)) {
    window.installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // The close is only watched: the base class returns false, so the window still handles the
    // event itself.
    if (event->type() == QEvent::Close) kept_->close();
    return QObject::eventFilter(watched, event);
  }

 private:
  std::shared_ptr<KeptEngines> kept_;
};

}  // namespace

std::unique_ptr<MainWindow> build_window(AppState& app) {
  return build_window(app, program_commands(),
                      std::make_shared<KeptEngines>(app.engines_setup, app.trust(),
                                                    app.settings().engine.browser_idle));
}

std::unique_ptr<MainWindow> build_window(AppState& app, const Commands& commands,
                                         std::shared_ptr<KeptEngines> kept) {
  install_font_substitutions();
  auto window = std::make_unique<MainWindow>();
  // `kept` is copied here because the filter below takes it by move.
  window->set_button_actions(
      worker_actions(app, window->pane(), window->entries(), commands, kept));
  new CloseWithWindow(*window, std::move(kept));  // owned by the window
  return window;
}

}  // namespace varrowen
