#include "app/main_window.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "app/help_text.h"
#include "app/window_layout.h"

namespace varrowen {

namespace {

// The log pane. The note l_redme lies over its bottom edge: the pane's text ends above the
// note (a bottom margin of the overlap), so that its last line stays readable when scrolled to
// the end, and the pane keeps its place and size.
class PaneEdit : public QPlainTextEdit {
 public:
  explicit PaneEdit(QWidget* parent) : QPlainTextEdit(parent) {
    QPalette colours = palette();
    colours.setColor(QPalette::Base, Qt::white);
    setPalette(colours);
    document()->setDocumentMargin(2);  // the text padding counted in the pane's size
  }
  void keep_clear_of(const QRect& cover) {
    const QRect overlap = geometry() & cover;
    setViewportMargins(0, 0, 0, overlap.isEmpty() ? 0 : overlap.height());
  }
};

// Enter in an entry presses its row's button.
struct EnterPresses {
  const char* entry;
  const char* button;
};
constexpr EnterPresses kEnterPresses[] = {
    {"e_1", "b_1"}, {"e_key", "b_test"}, {"e_page", "b_test"}};

// The button's action as a member of ButtonActions, found by the button's name.
std::function<void()> ButtonActions::*action_of(const QString& button) {
  if (button == "b_1") return &ButtonActions::b_1;
  if (button == "b_test") return &ButtonActions::b_test;
  return &ButtonActions::b_x;
}

}  // namespace

MainWindow::MainWindow() {
  setWindowTitle("[Quillfen]Varrowen V1.0       20200818");
  setFixedSize(750, 450);
  for (const WidgetPlacement& p : window_layout()) {
    QWidget* widget = create_widget(p);
    widget->setObjectName(p.name);
    widget->setFont(p.font());
    widget->setGeometry(QRect(QPoint(p.x, p.y), placed_size(p, *widget)));
  }
  auto* pane = static_cast<PaneEdit*>(findChild<QPlainTextEdit*>("text1"));  // made as one below
  pane->keep_clear_of(findChild<QWidget*>("l_redme")->geometry());
  for (const EnterPresses& row : kEnterPresses)
    connect(findChild<QLineEdit*>(row.entry), &QLineEdit::returnPressed,
            findChild<QPushButton*>(row.button), &QPushButton::click);
  pane_ = std::make_unique<QtLogPane>(pane);
  entries_ =
      std::make_unique<QtEntries>(findChild<QLineEdit*>("e_1"), findChild<QLineEdit*>("e_key"),
                                  findChild<QLineEdit*>("e_page"));
  pane_->append(help_text());
}

QWidget* MainWindow::create_widget(const WidgetPlacement& p) {
  switch (p.kind) {
    case WidgetKind::text:
      return new PaneEdit(this);
    case WidgetKind::label: {
      auto* label = new QLabel(p.text, this);
      label->setAlignment(Qt::AlignCenter);
      // The note lies over the pane's bottom edge and hides it; the other labels let the
      // entries' frames they touch show through.
      label->setAutoFillBackground(p.name == "l_redme");
      return label;
    }
    case WidgetKind::entry:
      return new QLineEdit(this);
    case WidgetKind::button: {
      auto* button = new QPushButton(p.text, this);
      connect(button, &QPushButton::clicked, this, [this, action = action_of(p.name)] {
        if (actions_.*action) (actions_.*action)();
      });
      return button;
    }
  }
  return nullptr;
}

}  // namespace varrowen
