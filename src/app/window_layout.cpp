#include "app/window_layout.h"

#include <QFontMetrics>
#include <QWidget>
#include <algorithm>

namespace varrowen {

namespace {

// Room around the text inside each kind of widget, in pixels on each side, near to what the
// classic Tk widgets of this layout leave (border plus padding).
struct Padding {
  int horizontal;
  int vertical;
};

Padding padding_of(WidgetKind kind) {
  switch (kind) {
    case WidgetKind::text:
      return {3, 3};  // 1 frame + 2 document margin
    case WidgetKind::label:
      return {2, 2};
    case WidgetKind::entry:
      return {4, 0};  // 2 frame + 2 text margin; the height is the entry's own
    case WidgetKind::button:
      return {5, 4};
  }
  return {0, 0};
}

}  // namespace

const std::vector<WidgetPlacement>& window_layout() {
  using K = WidgetKind;
  static const std::vector<WidgetPlacement> layout = {
      {"text1", K::text, {}, "宋体", 10, 105, 27, 6, 78},
      {"l2", K::label, "单网页网址：", "宋体", 12, 12, 1, 2, 4},
      {"e_1", K::entry, {}, "Arial", 12, 55, 0, 105, 5},
      {"h", K::label, QString(94, '-'), "宋体", 12, 94, 1, 0, 25},
      {"l_key", K::label, "CSDN博客搜索关键词：", "宋体", 12, 20, 1, 2, 48},
      {"e_key", K::entry, {}, "Arial", 12, 27, 0, 160, 48},
      {"l_page", K::label, "页  数：", "宋体", 12, 10, 1, 405, 48},
      {"e_page", K::entry, {}, "Arial", 12, 3, 0, 475, 48},
      {"l_redme", K::label, "说明：网页转存PDF后保存在程序当前目录下的“CSDN”文件夹下。", "楷体", 10,
       59, 1, 2, 430},
      {"b_1", K::button, "单网页转存PDF", "宋体", 12, 15, 1, 615, 2},
      {"b_test", K::button, "搜索结果", "宋体", 12, 10, 1, 515, 45},
      {"b_x", K::button, "批量转存PDF", "宋体", 12, 15, 1, 615, 45},
  };
  return layout;
}

QSize placed_size(const WidgetPlacement& p, const QWidget& widget) {
  const QFontMetrics metrics(widget.font());
  const Padding pad = padding_of(p.kind);
  // Like Tk, a character width is that of "0": the face behind "楷体" reports an average below
  // its half-width glyphs, and the note would be cut short.
  const int char_width = std::max(metrics.averageCharWidth(), metrics.horizontalAdvance('0'));
  const int width = p.width_chars * char_width + 2 * pad.horizontal;
  const int height = p.kind == WidgetKind::entry
                         ? widget.sizeHint().height()
                         : p.height_lines * metrics.lineSpacing() + 2 * pad.vertical;
  return {width, height};
}

}  // namespace varrowen
