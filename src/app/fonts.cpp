/*
 * Registers substitutes with Qt, each list in order of preference, so that widgets can go on
 * asking for the Windows family names.
 */
#include "app/fonts.h"

#include <QFont>
#include <QStringList>

namespace varrowen {

void install_font_substitutions() {
  QFont::insertSubstitutions(
      QString::fromUtf8("宋体"),
      QStringList{"AR PL UMing CN", "Noto Serif CJK SC", "Noto Sans CJK SC"});
  QFont::insertSubstitutions(QString::fromUtf8("楷体"),
                             QStringList{"AR PL UKai CN", "AR PL UMing CN", "Noto Serif CJK SC"});
  QFont::insertSubstitutions("Arial", QStringList{"Liberation Sans"});
}

}  // namespace varrowen
