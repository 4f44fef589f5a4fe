#include "saver/failure_list.h"

#include <fstream>
#include <stdexcept>

void FailureList::give_up(const std::string& title, const std::string& url) {
  const std::string record = title + "：\r\n" + url + "\r\n\r\n";
  std::lock_guard lock(mutex_);
  {
    std::ofstream out(file_, std::ios::binary | std::ios::app);
    if (!out) throw std::runtime_error("cannot open the failure list " + file_.string());
    out.write(record.data(), static_cast<std::streamsize>(record.size()));
    out.flush();
    if (!out) throw std::runtime_error("cannot write the failure list " + file_.string());
  }
  ++err_sum_;
}

int FailureList::count() const {
  std::lock_guard lock(mutex_);
  return err_sum_;
}
