#include "saver/file_name.h"

#include <algorithm>

std::string pdf_file_name(const std::string& title) {
  std::string name = title;
  // Keeps the file inside the output folder whatever the title says.
  std::replace(name.begin(), name.end(), '/', '_');
  std::replace(name.begin(), name.end(), '\\', '_');
  return name + ".pdf";
}
