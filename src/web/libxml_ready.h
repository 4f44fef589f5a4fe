#pragma once

namespace varrowen {

// libxml2 sets up its shared state (the dictionaries' lock among it) lazily, and two threads
// that are first to parse at once can both set it up: both then wait forever on the lock. Call
// this before any parse; the first call sets the library up, once, for every thread.
void libxml_ready();

}  // namespace varrowen
