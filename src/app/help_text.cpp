/*
 * Builds the start-up notes as one string, with a title between rows of 48 and 49 equals signs;
 * the line breaks are part of the text because the pane adds none.
 */
#include "app/help_text.h"

namespace varrowen {

std::string help_text() {
  return "\n" + std::string(48, '=') + "程序说明" + std::string(49, '=') +
         "\n\n功能：将网页转存为PDF保存到本地。"
         "\n\n1、【单网页转存PDF】：可将任何你能看到的单个网页转存为PDF保存。"
         "(极个别严格反爬的网页可能转存不成功)"
         "\n\n2、【批量转存PDF】：这个功能只针对CSDN博客的页面。需要先设置2个参数。"
         "搜索“关键词”和“页数”。批量转存按“关键词”搜索CSDN博客后的结果页（你自定的页数）"
         "的所有主题页面。"
         "\n\n如：搜索：ctf writeup（关键词）2（页数） ，CSDN博客搜索结果页每页30个话题，"
         "批量转存30*2=60个页面。"
         "\n\n******因转存时间较长建议不要超过5页。"
         "\n\n\n\n注意：本程序需要用到wkhtmltopdf.exe，请勿将同目录下的wkhtmltopdf."
         "exe程序删除或移动。"
         "否则程序将无法转存。"
         "\n\n";
}

}  // namespace varrowen
