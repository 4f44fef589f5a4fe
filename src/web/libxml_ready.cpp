/*
 * Runs libxml2's global setup under a once-flag, so concurrent first callers wait until it
 * finishes.
 */
#include "web/libxml_ready.h"

#include <libxml/parser.h>

#include <mutex>

namespace varrowen {

void libxml_ready() {
  static std::once_flag once;
  std::call_once(once, [] { xmlInitParser(); });
}

}  // namespace varrowen
