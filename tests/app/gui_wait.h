#pragma once

#include <QCoreApplication>
#include <QTest>
#include <atomic>

namespace varrowen {

// Runs the GUI thread's events until `flag` is set (or half a minute passes: a guard against
// hanging, not a measure), then delivers what was queued before it was set. Workers that wait
// on the GUI thread can go on meanwhile.
inline bool wait_for_flag(const std::atomic<bool>& flag) {
  const bool set = QTest::qWaitFor([&] { return flag.load(); }, 30000);
  QCoreApplication::processEvents();
  return set;
}

}  // namespace varrowen
