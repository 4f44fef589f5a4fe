#pragma once

#include <string>

// The PDF's file name for a title: path separators replaced, ".pdf" appended. A title too long
// for a file name is shortened to fit 255 bytes with ".pdf", at a character boundary and never
// inside an emoji's bracketed name (such a name is dropped whole).
std::string pdf_file_name(const std::string& title);
