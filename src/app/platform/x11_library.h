#pragma once
// The X library as SDL loads it at run time. The program does not link it:
// on a Wayland session it may never be loaded, and then there is nothing to
// find.
namespace gf {

// The function `name` of the X library already loaded into the process, as
// the given function pointer type; nothing when the library is not loaded.
void* loaded_x11_function(const char* name);

template <class Function>
Function loaded_x11(const char* name) {
  return reinterpret_cast<Function>(loaded_x11_function(name));
}

}  // namespace gf
