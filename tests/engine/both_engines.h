#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/settings.h"
#include "core/unique_fd.h"
#include "pdf/whole_pdf.h"

namespace varrowen {

// The suites that run one table under each engine.
enum class Engine { wkhtmltopdf, chromium };

inline EngineChoice choice_of(Engine engine) {
  return engine == Engine::chromium ? EngineChoice::chromium : EngineChoice::wkhtmltopdf;
}

inline std::string engine_name(const ::testing::TestParamInfo<Engine>& info) {
  return info.param == Engine::chromium ? "chromium" : "wkhtmltopdf";
}

// Whether `file` holds a whole PDF by the saver's own judge.
inline bool whole_pdf_at(const std::filesystem::path& file) {
  const UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  return fd && is_whole_pdf(fd.get());
}

}  // namespace varrowen
