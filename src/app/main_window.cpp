#include "app/main_window.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "app/help_text.h"
#include "app/window_layout.h"

namespace {

QPlainTextEdit* make_pane(QWidget* parent) {
  auto* pane = new QPlainTextEdit(parent);
  QPalette palette = pane->palette();
  palette.setColor(QPalette::Base, Qt::white);
  pane->setPalette(palette);
  pane->document()->setDocumentMargin(2);  // the text padding counted in the pane's size
  return pane;
}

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
  pane_ = std::make_unique<QtLogPane>(findChild<QPlainTextEdit*>("text1"));
  entries_ =
      std::make_unique<QtEntries>(findChild<QLineEdit*>("e_1"), findChild<QLineEdit*>("e_key"),
                                  findChild<QLineEdit*>("e_page"));
  pane_->append(help_text());
}

QWidget* MainWindow::create_widget(const WidgetPlacement& p) {
  switch (p.kind) {
    case WidgetKind::text:
      return make_pane(this);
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
