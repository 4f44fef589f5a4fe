#pragma once

#include <filesystem>
#include <string>

namespace varrowen {

// A relative address of `file` (a path relative to the page that links to it) that a browser
// reads as that very file, from a file:// page or any other: each byte of a name other than an
// unreserved one (RFC 3986's letters, digits, "-", ".", "_", "~") is percent-encoded, so that
// "#", "?", "%", quotes, spaces, a ":" that would read as a scheme, and every byte of a
// non-ASCII name (UTF-8 or not) stay part of the name; "/" still separates folders.
std::string relative_file_link(const std::filesystem::path& file);

}  // namespace varrowen
