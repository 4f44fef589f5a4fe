#include "app/qt_log_pane.h"

#include <QMetaObject>
#include <QScrollBar>
#include <QTextCursor>
#include <utility>

namespace varrowen {

namespace {

// Qt drops events still queued for a widget when it is destroyed, so `op` never runs on a
// dead widget.
template <typename Op>
void post(const QPointer<QPlainTextEdit>& edit, Op op) {
  if (QPlainTextEdit* target = edit.data()) {
    QMetaObject::invokeMethod(
        target, [target, op = std::move(op)] { op(*target); }, Qt::QueuedConnection);
  }
}

}  // namespace

void QtLogPane::clear() {
  post(edit_, [](QPlainTextEdit& e) { e.clear(); });
}

void QtLogPane::append(const std::string& text) {
  post(edit_, [text = QString::fromStdString(text)](QPlainTextEdit& e) {
    // A cursor of our own: the user's cursor and selection stay where they are, and no line
    // break is added the way appendPlainText() would.
    QTextCursor end(e.document());
    end.movePosition(QTextCursor::End);
    end.insertText(text);
  });
}

void QtLogPane::scroll_to_end() {
  post(edit_, [](QPlainTextEdit& e) {
    QScrollBar* bar = e.verticalScrollBar();
    bar->setValue(bar->maximum());
  });
}

}  // namespace varrowen
