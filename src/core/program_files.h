#pragma once

#include <string_view>

namespace varrowen {

// The program's own files and folders, relative to the working directory. Messages that name
// them are built from these, so a rename cannot leave a stale copy behind.
inline constexpr std::string_view kOutputDirName = "CSDN";
inline constexpr std::string_view kFailureListName = "未下载成功的网页.txt";
inline constexpr std::string_view kSettingsFileName = "varrowen.ini";
// Inside the output folder: locked by every run working there (commands/output_folder_lock.h).
inline constexpr std::string_view kFolderLockName = ".varrowen.lock";
// Inside the output folder: the page that lists every saved page (archive_page/archive_page.h).
inline constexpr std::string_view kArchivePageName = "已转存的网页.html";
// The archive page's `<meta name="generator">`, which tells it from a saved page of that name.
inline constexpr std::string_view kArchivePageGenerator = "varrowen archive";
// Inside the output folder: the index of the pages saved there, which `find` searches.
inline constexpr std::string_view kIndexFileName = ".varrowen-index.sqlite";

}  // namespace varrowen
