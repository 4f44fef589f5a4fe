/*
 * Runs the metadata script in a tab and turns its answer into a PageMetadata, in which a missing,
 * empty or non-string value counts as not stated.
 */
#include "engine/page_metadata.h"

#include <nlohmann/json.hpp>
#include <optional>

namespace varrowen {

using json = nlohmann::json;

namespace {

std::optional<std::string> stated(const json& value, const char* key) {
  const auto found = value.find(key);
  if (found == value.end() || !found->is_string() || found->get<std::string>().empty())
    return std::nullopt;
  return found->get<std::string>();
}

}  // namespace

PageMetadata read_page_metadata(DevToolsPipe& pipe, const std::string& session,
                                DevToolsPipe::Clock::time_point deadline) {
  json answer;
  try {
    answer = pipe.call(
        "Runtime.evaluate",
        {{"expression", "(" + std::string(kPageMetadataScript) + ")()"}, {"returnByValue", true}},
        session, deadline);
  } catch (const DevToolsRefused&) {
    return {};  // what the page says of itself helps the files, and is no condition of them
  }
  // A script that returns undefined leaves no value in the answer, so an empty object stands in
  // for it; null or a bare string ends at the check below.
  const json value = answer.value("result", json::object()).value("value", json::object());
  if (!value.is_object()) return {};
  return {stated(value, "author"), stated(value, "published"), stated(value, "siteName")};
}

}  // namespace varrowen
