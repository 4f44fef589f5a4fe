#pragma once

#include <QFont>
#include <QSize>
#include <QString>
#include <vector>

class QWidget;

namespace varrowen {

enum class WidgetKind { text, label, entry, button };

// Where one widget of the main window goes. Widths count average character widths of the
// widget's font, heights count its text lines; entries take their natural height.
struct WidgetPlacement {
  QString name;
  WidgetKind kind;
  QString text;
  QString font_family;
  int point_size;
  int width_chars;
  int height_lines;
  int x;
  int y;

  QFont font() const { return QFont(font_family, point_size); }
};

// The widgets of the main window in the order they are created; later ones lie on top.
const std::vector<WidgetPlacement>& window_layout();

// The pixel size of `widget` (already given its font) placed as `p`.
QSize placed_size(const WidgetPlacement& p, const QWidget& widget);

}  // namespace varrowen
