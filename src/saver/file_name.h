#pragma once

#include <string>

// The PDF's file name for a title: path separators replaced, ".pdf" appended.
std::string pdf_file_name(const std::string& title);
