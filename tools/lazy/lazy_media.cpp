// The resolver behind the stubs of make_lazy_stubs.py: the first call of a media
// library function opens its library and fills the function's table slot.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

extern "C" {
extern void* belno_lazy_table[];
extern const unsigned belno_lazy_count;
extern const unsigned belno_lazy_library_count;
extern const unsigned char belno_lazy_library_of[];
extern const char* const belno_lazy_names[];
extern const char* const belno_lazy_libraries[];

// Called by the stubs with every argument register saved; returns the function to
// continue in. A library or function that cannot be found ends the program: the call
// could not be made and there is nothing sensible to return in its place.
void* belno_lazy_resolve(unsigned index) {
  static std::recursive_mutex lock;
  static void* handles[16];
  std::lock_guard<std::recursive_mutex> guard(lock);
  const unsigned library = belno_lazy_library_of[index];
  if (!handles[library]) {
    handles[library] = dlopen(belno_lazy_libraries[library], RTLD_LAZY | RTLD_GLOBAL);
    if (!handles[library]) {
      std::fprintf(stderr, "belno: cannot load %s: %s\n", belno_lazy_libraries[library],
                   dlerror());
      std::_Exit(1);
    }
  }
  void* function = dlsym(handles[library], belno_lazy_names[index]);
  if (!function) {
    std::fprintf(stderr, "belno: %s has no function %s\n", belno_lazy_libraries[library],
                 belno_lazy_names[index]);
    std::_Exit(1);
  }
  __atomic_store_n(&belno_lazy_table[index], function, __ATOMIC_RELEASE);
  return function;
}
}
