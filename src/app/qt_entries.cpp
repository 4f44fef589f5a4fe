#include "app/qt_entries.h"

#include <QMetaObject>
#include <QThread>

namespace varrowen {

std::string QtEntries::read(const QPointer<QLineEdit>& entry) {
  QLineEdit* target = entry.data();
  if (target == nullptr) return {};
  // A blocking call to our own thread would wait for itself.
  if (QThread::currentThread() == target->thread()) return target->text().toStdString();
  QString text;
  QMetaObject::invokeMethod(
      target, [target] { return target->text(); }, Qt::BlockingQueuedConnection, &text);
  return text.toStdString();
}

}  // namespace varrowen
