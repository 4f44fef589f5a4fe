/*
 * Checks the main window's look and behaviour on a real, shown window: size, placement, stacking,
 * fonts, key handling, scrolling and the opening help text. The fixture shows the window and runs
 * the event queue once, so a test starts with the help text in place. Pane calls are queued, so
 * tests that append have to run the events again before they measure. One table of placements
 * serves both the layout test and the stacking test.
 */
#include "app/main_window.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <functional>
#include <string>

namespace varrowen {

namespace {

class MainWindowTest : public testing::Test {
 protected:
  MainWindowTest() {
    window_.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window_));
    QCoreApplication::processEvents();  // the help text is queued like every pane call
  }
  // A missing widget fails the test but still comes back as null, and most callers use the result
  // without a check of their own.
  QWidget* widget(const char* name) {
    auto* w = window_.findChild<QWidget*>(name);
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  QPlainTextEdit* text1() { return qobject_cast<QPlainTextEdit*>(widget("text1")); }

  MainWindow window_;
};

TEST_F(MainWindowTest, TitleAndFixedSize) {
  EXPECT_EQ(window_.windowTitle().toStdString(), "[Quillfen]Varrowen V1.0       20200818");
  EXPECT_EQ(window_.size(), QSize(750, 450));
  EXPECT_EQ(window_.minimumSize(), QSize(750, 450));
  EXPECT_EQ(window_.maximumSize(), QSize(750, 450));
  // Minimum and maximum are equal, so a resize in either direction is held at 750 by 450.
  window_.resize(900, 600);
  EXPECT_EQ(window_.size(), QSize(750, 450));
  window_.resize(300, 200);
  EXPECT_EQ(window_.size(), QSize(750, 450));
}

// Expected state of one named widget; `text` is compared for labels and buttons, while entries are
// expected to be empty.
struct Placement {
  const char* name;
  const char* class_name;
  QString text;  // labels and buttons
  const char* family;
  int points;
  int x, y;
};

// In creation order.
const Placement kPlacements[] = {
    {"text1", "QPlainTextEdit", {}, "宋体", 10, 6, 78},
    {"l2", "QLabel", "单网页网址：", "宋体", 12, 2, 4},
    {"e_1", "QLineEdit", {}, "Arial", 12, 105, 5},
    {"h", "QLabel", QString(94, '-'), "宋体", 12, 0, 25},
    {"l_key", "QLabel", "CSDN博客搜索关键词：", "宋体", 12, 2, 48},
    {"e_key", "QLineEdit", {}, "Arial", 12, 160, 48},
    {"l_page", "QLabel", "页  数：", "宋体", 12, 405, 48},
    {"e_page", "QLineEdit", {}, "Arial", 12, 475, 48},
    {"l_redme", "QLabel", "说明：网页转存PDF后保存在程序当前目录下的“CSDN”文件夹下。", "楷体", 10,
     2, 430},
    {"b_1", "QPushButton", "单网页转存PDF", "宋体", 12, 615, 2},
    {"b_test", "QPushButton", "搜索结果", "宋体", 12, 515, 45},
    {"b_x", "QPushButton", "批量转存PDF", "宋体", 12, 615, 45},
};

TEST_F(MainWindowTest, WidgetsStandWhereTheLayoutSays) {
  for (const Placement& p : kPlacements) {
    QWidget* w = widget(p.name);
    ASSERT_NE(w, nullptr);
    SCOPED_TRACE(p.name);
    // className() names the exact class, so a subclass with its own meta-object would not pass for
    // the Qt one.
    EXPECT_STREQ(w->metaObject()->className(), p.class_name);
    EXPECT_EQ(w->pos(), QPoint(p.x, p.y));
    // This is the family asked for, not the face drawn; FontsResolveToInstalledFaces checks the
    // latter.
    EXPECT_EQ(w->font().family(), QString::fromUtf8(p.family));
    EXPECT_EQ(w->font().pointSize(), p.points);
    // The pane matches none of these casts, so its text is left to the help text test.
    if (auto* label = qobject_cast<QLabel*>(w)) {
      EXPECT_EQ(label->text(), p.text);
    } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
      EXPECT_EQ(button->text(), p.text);
    } else if (auto* entry = qobject_cast<QLineEdit*>(w)) {
      EXPECT_EQ(entry->text(), "");
    }
  }
}

TEST_F(MainWindowTest, WidgetsAreStackedInCreationOrder) {
  QStringList order;
  for (QObject* child : window_.children()) {
    // Qt keeps child widgets in stacking order, the last on top, and raising or lowering one moves
    // it in the list. Unnamed children and objects that are not widgets do not count.
    if (child->isWidgetType() && !child->objectName().isEmpty()) order << child->objectName();
  }
  QStringList expected;
  for (const Placement& p : kPlacements) expected << p.name;
  EXPECT_EQ(order, expected);

  // The note lies over the bottom edge of the pane.
  const QRect overlap = widget("text1")->geometry() & widget("l_redme")->geometry();
  // Without an overlap, the check below would say nothing about which widget is on top.
  ASSERT_FALSE(overlap.isEmpty());
  // childAt() gives the topmost child at a point: the note, created after the pane.
  EXPECT_EQ(window_.childAt(overlap.center()), widget("l_redme"));
}

// The two entries of the search row both lead to b_test; no entry leads to b_x.
TEST_F(MainWindowTest, EnterInAnEntryPressesItsRowsButton) {
  QString pressed;
  // The actions append to the string, so a button pressed twice for one key would show as "b_1 b_1
  // ".
  window_.set_button_actions(
      {[&] { pressed += "b_1 "; }, [&] { pressed += "b_test "; }, [&] { pressed += "b_x "; }});
  struct Case {
    const char* entry;
    Qt::Key key;
    const char* pressed;
  };
  const Case cases[] = {
      {"e_1", Qt::Key_Return, "b_1 "},
      {"e_1", Qt::Key_Enter, "b_1 "},  // keypad Enter
      {"e_key", Qt::Key_Return, "b_test "},
      {"e_page", Qt::Key_Return, "b_test "},
      {"e_1", Qt::Key_A, ""},  // other keys only type
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.entry) + " " + std::to_string(c.key));
    pressed.clear();
    QTest::keyClick(widget(c.entry), c.key);
    // Compared without waiting, so the action has to run within the key click itself.
    EXPECT_EQ(pressed.toStdString(), c.pressed);
  }
}

// Where the line holding `cursor` is drawn, in the window's coordinates.
QRect line_in_window(QPlainTextEdit& pane, const QTextCursor& cursor, QWidget& window) {
  // cursorRect() answers in the viewport's coordinates, so the mapping starts from the viewport
  // and not from the pane, whose frame would shift it.
  const QRect line = pane.cursorRect(cursor);
  return {pane.viewport()->mapTo(&window, line.topLeft()), line.size()};
}

TEST_F(MainWindowTest, LastLineStaysClearOfTheNoteWhenScrolledToTheEnd) {
  QPlainTextEdit* pane = text1();
  // Far more lines than the pane can show, so that reaching the end takes real scrolling.
  for (int i = 1; i <= 200; ++i) window_.pane().append("第 " + std::to_string(i) + " 行\n");
  // No newline here, so the end of the document is on a line with text and not on an empty one.
  window_.pane().append("最后一行");
  QCoreApplication::processEvents();
  const QRect note = widget("l_redme")->geometry();
  QTextCursor end(pane->document());
  end.movePosition(QTextCursor::End);

  // Scrolled to the end as the commands do, and as Ctrl+End does (the cursor's line at the
  // bottom of the text area).
  const std::function<void()> scrolls[] = {
      [&] { window_.pane().scroll_to_end(); },
      [&] {
        // Back to the top first; otherwise the end would still be in view from the previous way of
        // scrolling and nothing would be tested.
        pane->verticalScrollBar()->setValue(0);
        pane->setTextCursor(end);
        pane->ensureCursorVisible();
      },
  };
  for (const auto& scroll : scrolls) {
    scroll();
    QCoreApplication::processEvents();
    const QRect last = line_in_window(*pane, end, window_);
    // QRect's bottom() is the last pixel row inside the rectangle, so a smaller value than the
    // note's top means they share no row.
    EXPECT_LT(last.bottom(), note.top());
    // Guards against a last line that clears the note merely because it was scrolled out above the
    // pane.
    EXPECT_GT(last.top(), pane->geometry().top());
  }
  // No line can be drawn under the note: the text area ends above it, while the pane keeps its
  // place and size and the note still lies over its bottom edge.
  const QRect text_area(pane->viewport()->mapTo(&window_, QPoint(0, 0)), pane->viewport()->size());
  EXPECT_LT(text_area.bottom(), note.top());
  EXPECT_EQ(pane->geometry().topLeft(), QPoint(6, 78));
  // The pane still reaches below the note's top edge, so it was the text area that got shorter.
  EXPECT_GT(pane->geometry().bottom(), note.top());
}

// The pane's viewport drawn with `text`, and again after the third line alone was blanked and
// repainted, as appending to the pane repaints only what changed.
struct PaneDrawings {
  QImage whole;
  QImage third_line_repainted;
};
// Replaces the pane's text, then runs the events so that layout is settled before the viewport is
// drawn.
PaneDrawings draw_pane(QPlainTextEdit& pane, const QString& text) {
  pane.setPlainText(text);
  QCoreApplication::processEvents();
  QWidget* viewport = pane.viewport();
  PaneDrawings drawn{viewport->grab().toImage(), {}};
  // Blocks count from 0, so number 2 is the third line. The text passed in needs at least three
  // lines.
  const QRect cursor = pane.cursorRect(QTextCursor(pane.document()->findBlockByNumber(2)));
  const QRect third_line(0, cursor.top(), viewport->width(), cursor.height());
  QPixmap repainted = QPixmap::fromImage(drawn.whole);
  // The painter is a temporary that ends with this statement; it must be gone before render()
  // paints on the same pixmap.
  QPainter(&repainted).fillRect(third_line, Qt::white);
  // The target offset equals the corner of the source region, so the strip is drawn back exactly
  // where it was blanked.
  viewport->render(&repainted, third_line.topLeft(), QRegion(third_line));
  drawn.third_line_repainted = repainted.toImage();
  return drawn;
}

// An emoji's name keeps its underscores in sight between lines, also with a face that draws the
// underscore below its line's box ("宋体" at 9 pt here, one pixel under its descent).
TEST_F(MainWindowTest, UnderscoresOfEmojiNamesStayVisible) {
  QPlainTextEdit* pane = text1();
  for (const QFont& font : {pane->font(), QFont("宋体", 9)}) {
    SCOPED_TRACE(font.toString().toStdString());
    pane->setFont(font);
    // The two texts differ in one character, the second underscore of the two lines against a
    // space, so a difference between the drawings comes from there.
    const PaneDrawings with = draw_pane(*pane, "[grinning_face]\n[grinning_face]\nnext line");
    const PaneDrawings without = draw_pane(*pane, "[grinning_face]\n[grinning face]\nnext line");
    EXPECT_NE(with.whole, without.whole) << "the underscore is not seen";
    // An underscore reaching down into the third line is wiped by the blanking; the images match
    // again if repainting that line draws the overhang too.
    EXPECT_EQ(with.third_line_repainted, with.whole) << "repainting the next line hid it";
  }
}

TEST_F(MainWindowTest, FontsResolveToInstalledFaces) {
  struct Case {
    const char* name;  // the widget's
    // Any one of these faces will do; their order is not tested.
    QStringList faces;
  };
  const Case cases[] = {
      {"text1", {"AR PL UMing CN", "Noto Serif CJK SC", "Noto Sans CJK SC"}},
      {"b_x", {"AR PL UMing CN", "Noto Serif CJK SC", "Noto Sans CJK SC"}},
      {"l_redme", {"AR PL UKai CN", "AR PL UMing CN", "Noto Serif CJK SC"}},
      {"e_key", {"Liberation Sans"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // QFontInfo reports the face that is really used, where font().family() would repeat the name
    // asked for.
    const QString face = QFontInfo(widget(c.name)->font()).family();
    EXPECT_TRUE(c.faces.contains(face)) << "drawn in " << face.toStdString();
  }
}

TEST_F(MainWindowTest, TextsFitTheirWidgetsAndButtonsStandClear) {
  for (const char* name : {"l2", "l_key", "l_page", "l_redme", "b_1", "b_test", "b_x"}) {
    SCOPED_TRACE(name);
    const QWidget* w = widget(name);
    // The size hint is the width the text wants, so a larger hint than the widget would mean
    // cut-off text.
    EXPECT_LE(w->sizeHint().width(), w->width());
    EXPECT_LE(w->fontMetrics().height(), w->height());
  }
  // right() is the last pixel column inside, so being less than the neighbour's x allows them to
  // touch but not overlap: with b_test at 515, e_page may end at 514.
  const auto right = [&](const char* name) { return widget(name)->geometry().right(); };
  const auto left = [&](const char* name) { return widget(name)->x(); };
  EXPECT_LT(right("e_1"), left("b_1"));
  EXPECT_LT(right("e_page"), left("b_test"));
  EXPECT_LT(right("b_test"), left("b_x"));
  EXPECT_LT(right("b_1"), window_.width());
  EXPECT_LT(right("b_x"), window_.width());
  // The buttons are in two rows, at y 2 and y 45, so the upper one has to end by row 44.
  EXPECT_LT(widget("b_1")->geometry().bottom(), widget("b_x")->y());
}

TEST_F(MainWindowTest, PaneShowsTheHelpTextAndStaysEditable) {
  const std::string expected =
      "\n" + std::string(48, '=') + "程序说明" + std::string(49, '=') +
      "\n\n功能：将网页转存为PDF保存到本地。"
      "\n\n1、【单网页转存PDF】：可将任何你能看到的单个网页转存为PDF保存。("
      "极个别严格反爬的网页可能转存不成功)"
      "\n\n2、【批量转存PDF】：这个功能只针对CSDN博客的页面。需要先设置2个参数。搜索“关键词”和“页数"
      "”。批量转存按“关键词”搜索CSDN博客后的结果页（你自定的页数）的所有主题页面。"
      "\n\n如：搜索：ctf writeup（关键词）2（页数） "
      "，CSDN博客搜索结果页每页30个话题，批量转存30*2=60个页面。"
      "\n\n******因转存时间较长建议不要超过5页。"
      "\n\n\n\n注意：本程序需要用到wkhtmltopdf.exe，请勿将同目录下的wkhtmltopdf."
      "exe程序删除或移动。否则程序将无法转存。"
      "\n\n";
  QPlainTextEdit* pane = text1();
  EXPECT_EQ(pane->toPlainText().toStdString(), expected);
  EXPECT_FALSE(pane->isReadOnly());
  // The background is checked in the palette, not in drawn pixels.
  EXPECT_EQ(pane->palette().color(QPalette::Base), QColor(Qt::white));

  // The pane is 105 characters wide: the banner of as many characters takes one line.
  const QTextBlock banner = pane->document()->findBlockByNumber(1);
  // The help text opens with a newline, so block 0 is empty and the banner is block 1.
  ASSERT_TRUE(banner.text().contains("程序说明"));
  // The banner is 48 and 49 equals signs around four Chinese characters two columns wide, 48 + 8 +
  // 49 = 105, which just fits; a second layout line would mean that it wrapped.
  EXPECT_EQ(banner.layout()->lineCount(), 1);
}

}  // namespace

}  // namespace varrowen
