#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "core/entries.h"
#include "core/log_pane.h"

namespace varrowen {

// A log pane that keeps the text a real pane would show, and every call made to it.
class RecordingPane : public LogPane {
 public:
  void clear() override {
    std::lock_guard lock(mutex_);
    text_.clear();
    calls_.push_back("clear");
  }
  void append(const std::string& text) override {
    std::lock_guard lock(mutex_);
    text_ += text;
    calls_.push_back("append:" + text);
  }
  void scroll_to_end() override {
    std::lock_guard lock(mutex_);
    calls_.push_back("scroll");
  }
  std::string text() const {
    std::lock_guard lock(mutex_);
    return text_;
  }
  std::vector<std::string> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }

 private:
  mutable std::mutex mutex_;
  std::string text_;
  std::vector<std::string> calls_;
};

// Entries holding fixed texts.
struct FixedEntries : Entries {
  std::string address, key, pages;
  std::string page_address() override { return address; }
  std::string keyword() override { return key; }
  std::string page_count() override { return pages; }
};

}  // namespace varrowen
