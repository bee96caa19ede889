// Holds one host suite for a scope. When the host refuses it, the scoper asks the host to show
// its message and raises A_Err_MISSING_SUITE as an int.
#pragma once
#include <cstring>

#include "AE_Suites.h"
#include "SPBasic.h"

template <typename SuiteType>
class AEFX_SuiteScoper {
 public:
  AEFX_SuiteScoper(const PF_InData* in_data, const char* suite_name, A_long suite_version,
                   PF_OutData* out_data = nullptr, const char* err_msg = "Not able to acquire AEFX Suite.")
      : pica_(in_data != nullptr ? in_data->pica_basicP : nullptr), name_(suite_name), version_(suite_version) {
    const void* suite = nullptr;
    if (pica_ == nullptr || pica_->AcquireSuite(name_, version_, &suite) != kSPNoError || suite == nullptr) {
      if (out_data != nullptr) {
        out_data->out_flags |= PF_OutFlag_DISPLAY_ERROR_MESSAGE;
        std::strncpy(out_data->return_msg, err_msg, PF_MAX_EFFECT_MSG_LEN);
        out_data->return_msg[PF_MAX_EFFECT_MSG_LEN] = '\0';
      }
      throw static_cast<int>(A_Err_MISSING_SUITE);
    }
    suite_ = static_cast<const SuiteType*>(suite);
  }
  ~AEFX_SuiteScoper() { pica_->ReleaseSuite(name_, version_); }
  AEFX_SuiteScoper(const AEFX_SuiteScoper&) = delete;
  AEFX_SuiteScoper& operator=(const AEFX_SuiteScoper&) = delete;

  const SuiteType* operator->() const { return suite_; }
  const SuiteType* get() const { return suite_; }

 private:
  const SPBasicSuite* pica_;
  const char* name_;
  A_long version_;
  const SuiteType* suite_ = nullptr;
};
