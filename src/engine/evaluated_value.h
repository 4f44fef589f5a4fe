#pragma once

#include <nlohmann/json.hpp>

namespace varrowen {

// Whether `evaluated`, the answer to a Runtime.evaluate asked with returnByValue, holds the
// value true; anything else (an exception, another type, no value) is false.
inline bool evaluated_true(const nlohmann::json& evaluated) {
  const auto result = evaluated.find("result");
  if (result == evaluated.end() || !result->is_object()) return false;
  const auto value = result->find("value");
  return value != result->end() && value->is_boolean() && value->get<bool>();
}

}  // namespace varrowen
