// Loads the plug-in module (dlopen, or LoadLibrary on Windows) and finds its two entry points.
#pragma once
#include <string>

#include "AE_Effect.h"
#include "SPBasic.h"

namespace pvh {

using PluginDataEntry = PF_Err (*)(PF_PluginDataPtr, PF_PluginDataCB, SPBasicSuite*, const char*, const char*);
using EffectEntry = PF_Err (*)(PF_Cmd, PF_InData*, PF_OutData*, PF_ParamDef*[], PF_LayerDef*, void*);

class Module {
 public:
  // Throws std::runtime_error with one line when the file cannot be loaded or lacks an entry.
  explicit Module(const std::string& path);
  ~Module();
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;

  PluginDataEntry pluginDataEntry() const { return pluginData_; }
  // Looked up by the entry-point name the registration gave.
  EffectEntry effectEntry(const std::string& name) const;
  const std::string& path() const { return path_; }

 private:
  void* handle_ = nullptr;
  std::string path_;
  PluginDataEntry pluginData_ = nullptr;
};

}  // namespace pvh
