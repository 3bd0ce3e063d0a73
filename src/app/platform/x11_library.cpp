#include "app/platform/x11_library.h"

#include <dlfcn.h>

namespace gf {

void* loaded_x11_function(const char* name) {
  // Held for the rest of the process: a handler installed from it must not
  // outlive the library.
  static void* const library = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
  return library ? dlsym(library, name) : nullptr;
}

}  // namespace gf
