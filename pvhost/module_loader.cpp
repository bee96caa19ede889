/*
 * Wraps the operating system's dynamic library calls behind three helpers with one signature per
 * platform, so the class below needs no conditional code. The constructor opens the library and
 * resolves the data entry at once, so an object that exists has both. The effect entry is looked
 * up later by name, and the destructor unloads the library, after which pointers obtained from it
 * must not be called.
 */
#include "module_loader.h"

#include <stdexcept>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <sys/stat.h>
#endif

namespace pvh {

namespace {

#if defined(_WIN32)
void* openLibrary(const std::string& path, std::string* error) {
  HMODULE module = LoadLibraryA(path.c_str());
  if (module == nullptr) *error = "cannot load plug-in " + path + " (error " + std::to_string(GetLastError()) + ")";
  return reinterpret_cast<void*>(module);
}
void* findSymbol(void* handle, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle), name));
}
void closeLibrary(void* handle) { FreeLibrary(static_cast<HMODULE>(handle)); }
#else
void* openLibrary(const std::string& path, std::string* error) {
  struct stat info {};
  // Checked on the path as given, so a missing file gets its own message instead of the loader's
  // general one.
  if (stat(path.c_str(), &info) != 0) {
    *error = "plug-in not found: " + path;
    return nullptr;
  }
  // A path without a slash would be searched for in the library path: make it explicit.
  const std::string name = path.find('/') == std::string::npos ? "./" + path : path;
  // RTLD_NOW makes unresolved functions fail here and not in the middle of a later call;
  // RTLD_LOCAL keeps the plug-in's symbols from serving libraries loaded afterwards.
  void* handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    // Reading dlerror also clears it, so the result is kept and tested instead of calling twice.
    const char* why = dlerror();
    *error = "cannot load plug-in " + path + ": " + (why != nullptr ? why : "unknown reason");
  }
  return handle;
}
void* findSymbol(void* handle, const char* name) { return dlsym(handle, name); }
void closeLibrary(void* handle) { dlclose(handle); }
#endif

}  // namespace

Module::Module(const std::string& path) : path_(path) {
  std::string error;
  handle_ = openLibrary(path, &error);
  if (handle_ == nullptr) throw std::runtime_error(error);
  pluginData_ = reinterpret_cast<PluginDataEntry>(findSymbol(handle_, "PluginDataEntryFunction"));
  if (pluginData_ == nullptr) {
    // A constructor that throws never runs its destructor, so the library has to be released here.
    closeLibrary(handle_);
    handle_ = nullptr;
    throw std::runtime_error("plug-in " + path + " exports no PluginDataEntryFunction");
  }
}

Module::~Module() {
  if (handle_ != nullptr) closeLibrary(handle_);
}

EffectEntry Module::effectEntry(const std::string& name) const {
  if (name.empty()) return nullptr;
  return reinterpret_cast<EffectEntry>(findSymbol(handle_, name.c_str()));
}

}  // namespace pvh
