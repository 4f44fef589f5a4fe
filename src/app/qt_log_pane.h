#pragma once

#include <QPlainTextEdit>
#include <QPointer>

#include "core/log_pane.h"

namespace varrowen {

// The log pane text1 for commands running in workers. Every call is queued to the GUI thread,
// also when made there, so that all calls keep the order in which they were made.
class QtLogPane : public LogPane {
 public:
  explicit QtLogPane(QPlainTextEdit* edit) : edit_(edit) {}

  void clear() override;
  void append(const std::string& text) override;
  void scroll_to_end() override;

 private:
  QPointer<QPlainTextEdit> edit_;  // calls made after the widget is gone are dropped
};

}  // namespace varrowen
