// Measures the time from entering main() to the first paint of the main window, going through
// the program's own start-up functions, in a fresh temporary working directory.
#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>

#include "app/window_startup.h"
#include "commands/startup.h"

namespace varrowen {

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Notes the first paint of the watched window and ends the event loop.
class FirstPaint : public QObject {
 public:
  explicit FirstPaint(Clock::time_point start) : start_(start) {}
  std::optional<double> ms;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && !ms) {
      ms = ms_since(start_);
      QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  Clock::time_point start_;
};

}  // namespace

}  // namespace varrowen

int main(int argc, char** argv) {
  using namespace varrowen;
  const Clock::time_point start = Clock::now();
  std::string dir = (std::filesystem::temp_directory_path() / "varrowen-bench-XXXXXX").string();
  if (mkdtemp(dir.data()) == nullptr) return 1;
  std::filesystem::current_path(dir);

  const std::unique_ptr<AppState> app = start_up(std::cerr).app;
  const double state_ms = ms_since(start);

  QApplication qt(argc, argv);
  const std::unique_ptr<MainWindow> window = build_window(*app);
  const double window_ms = ms_since(start);
  FirstPaint first_paint(start);
  window->installEventFilter(&first_paint);
  window->show();
  QTimer::singleShot(10000, &qt, &QCoreApplication::quit);  // no paint ever: give up
  qt.exec();

  std::filesystem::current_path(std::filesystem::temp_directory_path());
  std::filesystem::remove_all(dir);
  if (!first_paint.ms) {
    std::printf("startup_bench: the window was never painted\n");
    return 1;
  }
  std::printf("platform %s: state ready %.1f ms, window built %.1f ms, first paint %.1f ms\n",
              qPrintable(QGuiApplication::platformName()), state_ms, window_ms, *first_paint.ms);
  return 0;
}
