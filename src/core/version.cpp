// The library's own version, from the build's project version; the header's
// ONDREL_VERSION_* macros are those of the header a program was compiled with.
#include <ondrel.h>

#ifndef ONDREL_LIBRARY_VERSION
#error "ONDREL_LIBRARY_VERSION must be defined by the build"
#endif

extern "C" const char *ondrel_version(void) { return ONDREL_LIBRARY_VERSION; }
