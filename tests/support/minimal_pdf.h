#pragma once

// Header-only: the stand-in browser, a program of its own, writes these bytes too.

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

namespace varrowen {

// A small PDF that every reader and the saver's whole-PDF judge take as whole: a catalog, a
// page tree (qpdf 12 wants one to write the document information into) of `pages` empty pages,
// the cross-reference table and the trailer.
inline std::string pdf_of_empty_pages(std::size_t pages) {
  std::string kids;
  for (std::size_t i = 0; i < pages; ++i)
    kids += (i == 0 ? "" : " ") + std::to_string(i + 3) + " 0 R";
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>"};
  for (std::size_t i = 0; i < pages; ++i)
    objects.emplace_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>");

  const std::string count = std::to_string(objects.size() + 1);
  std::string pdf = "%PDF-1.4\n";
  std::string xref = "xref\n0 " + count + "\n0000000000 65535 f \n";
  for (std::size_t i = 0; i < objects.size(); ++i) {
    char entry[32];
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", pdf.size());
    xref += entry;
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  return pdf + xref + "trailer\n<< /Size " + count + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(pdf.size()) + "\n%%EOF\n";
}

inline std::string one_page_pdf() {
  return pdf_of_empty_pages(1);
}

}  // namespace varrowen
