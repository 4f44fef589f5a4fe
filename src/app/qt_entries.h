#pragma once

#include <QLineEdit>
#include <QPointer>

#include "core/entries.h"

namespace varrowen {

// The entries e_1, e_key and e_page. A worker waits while the GUI thread reads the text for
// it; on the GUI thread the text is read directly.
class QtEntries : public Entries {
 public:
  QtEntries(QLineEdit* e_1, QLineEdit* e_key, QLineEdit* e_page)
      : e_1_(e_1), e_key_(e_key), e_page_(e_page) {}

  std::string page_address() override { return read(e_1_); }
  std::string keyword() override { return read(e_key_); }
  std::string page_count() override { return read(e_page_); }

 private:
  static std::string read(const QPointer<QLineEdit>& entry);

  QPointer<QLineEdit> e_1_, e_key_, e_page_;
};

}  // namespace varrowen
