#pragma once

#include <QWidget>
#include <functional>
#include <memory>

#include "app/qt_entries.h"
#include "app/qt_log_pane.h"

namespace varrowen {

struct WidgetPlacement;

// What each button does when pressed, on the GUI thread.
struct ButtonActions {
  std::function<void()> b_1;     // single page
  std::function<void()> b_test;  // search preview
  std::function<void()> b_x;     // batch save
};

// The one fixed-size window: entries, log pane text1 (showing the help text) and three buttons.
// Widgets are named as in the layout (objectName "text1", "e_key", ...).
class MainWindow : public QWidget {
 public:
  MainWindow();

  LogPane& pane() { return *pane_; }
  Entries& entries() { return *entries_; }
  void set_button_actions(ButtonActions actions) { actions_ = std::move(actions); }

 private:
  QWidget* create_widget(const WidgetPlacement& p);

  ButtonActions actions_;
  std::unique_ptr<QtLogPane> pane_;
  std::unique_ptr<QtEntries> entries_;
};

}  // namespace varrowen
