// Acquires host suites by name and version on first use and releases them all when it goes.
// A null broker or a suite the host refuses raises PF_Err_BAD_CALLBACK_PARAM as an int.
#pragma once
#include "AE_Suites.h"
#include "SPBasic.h"

// Each suite accessor has its own Slot, and filled slots are chained through acquired_. The chain
// points into the object itself, which is why copying is deleted: a copy would point at the other
// object's slots and release the same suites again.
class AEGP_SuiteHandler {
 public:
  // A null broker is refused here, so Acquire and ReleaseAllSuites can use pica_ without testing
  // it.
  explicit AEGP_SuiteHandler(const SPBasicSuite* pica_basicP) : pica_(pica_basicP) {
    if (pica_ == nullptr) MissingSuiteError();
  }
  ~AEGP_SuiteHandler() { ReleaseAllSuites(); }
  AEGP_SuiteHandler(const AEGP_SuiteHandler&) = delete;
  AEGP_SuiteHandler& operator=(const AEGP_SuiteHandler&) = delete;

  [[noreturn]] static void MissingSuiteError() { throw static_cast<int>(PF_Err_BAD_CALLBACK_PARAM); }

// Makes a public accessor and its private slot, then returns to public so the next line starts
// from the same access. The slot is named after the method, so LayerSuite11 and LayerSuite13 are
// held separately although they share a suite name.
#define PV_SUITE(Method, Type, Name, Version)                                                   \
  const Type* Method() { return static_cast<const Type*>(Acquire(slot_##Method, Name, Version)); } \
                                                                                                 \
 private:                                                                                        \
  Slot slot_##Method;                                                                            \
                                                                                                 \
 public:

 private:
  // Declared ahead of the PV_SUITE lines because their slot members need the complete type.
  struct Slot {
    const void* suite = nullptr;
    const char* name = nullptr;
    A_long version = 0;
    Slot* next = nullptr;
  };

 public:
  PV_SUITE(ANSICallbacksSuite1, PF_ANSICallbacksSuite1, kPFANSISuite, kPFANSISuiteVersion1)
  PV_SUITE(WorldSuite2, PF_WorldSuite2, kPFWorldSuite, kPFWorldSuiteVersion2)
  PV_SUITE(HandleSuite2, PF_HandleSuite2, kPFHandleSuite, kPFHandleSuiteVersion2)
  PV_SUITE(IterateSuite1, AEGP_IterateSuite1, kAEGPIterateSuite, kAEGPIterateSuiteVersion1)
  PV_SUITE(WorldTransformSuite1, PF_WorldTransformSuite1, kPFWorldTransformSuite, kPFWorldTransformSuiteVersion1)
  PV_SUITE(ColorParamSuite1, PF_ColorParamSuite1, kPFColorParamSuite, kPFColorParamSuiteVersion1)
  PV_SUITE(ParamUtilsSuite3, PF_ParamUtilsSuite3, kPFParamUtilsSuite, kPFParamUtilsSuiteVersion3)
  PV_SUITE(PathDataSuite1, PF_PathDataSuite1, kPFPathDataSuite, kPFPathDataSuiteVersion1)
  PV_SUITE(PFInterfaceSuite1, AEGP_PFInterfaceSuite1, kAEGPPFInterfaceSuite, kAEGPPFInterfaceSuiteVersion1)
  PV_SUITE(LayerSuite11, AEGP_LayerSuite11, kAEGPLayerSuite, kAEGPLayerSuiteVersion11)
  PV_SUITE(LayerSuite13, AEGP_LayerSuite13, kAEGPLayerSuite, kAEGPLayerSuiteVersion13)
  PV_SUITE(CompSuite19, AEGP_CompSuite19, kAEGPCompSuite, kAEGPCompSuiteVersion19)
  PV_SUITE(MathSuite1, AEGP_MathSuite1, kAEGPMathSuite, kAEGPMathSuiteVersion1)
  PV_SUITE(StreamSuite7, AEGP_StreamSuite7, kAEGPStreamSuite, kAEGPStreamSuiteVersion7)
  PV_SUITE(StreamSuite9, AEGP_StreamSuite9, kAEGPStreamSuite, kAEGPStreamSuiteVersion9)
  PV_SUITE(DynamicStreamSuite2, AEGP_DynamicStreamSuite2, kAEGPDynamicStreamSuite, kAEGPDynamicStreamSuiteVersion2)
  PV_SUITE(EffectSuite2, AEGP_EffectSuite2, kAEGPEffectSuite, kAEGPEffectSuiteVersion2)
  PV_SUITE(EffectSuite3, AEGP_EffectSuite3, kAEGPEffectSuite, kAEGPEffectSuiteVersion3)
  PV_SUITE(UtilitySuite7, AEGP_UtilitySuite7, kAEGPUtilitySuite, kAEGPUtilitySuiteVersion7)
  PV_SUITE(TextLayerSuite1, AEGP_TextLayerSuite1, kAEGPTextLayerSuite, kAEGPTextLayerSuiteVersion1)
#undef PV_SUITE

  // Releases every suite acquired so far, newest first.
  void ReleaseAllSuites() {
    // Slots are pushed at the head, so walking the chain gives the newest first. After acquiring
    // A, B and C the order is C, B, A.
    for (Slot* s = acquired_; s != nullptr; s = s->next) {
      pica_->ReleaseSuite(s->name, s->version);
      // Makes the accessor acquire again on its next use instead of handing out a released table.
      s->suite = nullptr;
    }
    // An empty chain makes a repeated call do nothing, so an explicit release followed by the
    // destructor's is fine.
    acquired_ = nullptr;
  }

 private:
  const void* Acquire(Slot& slot, const char* name, A_long version) {
    // Later calls end here without asking the host, and the slot is not linked a second time.
    if (slot.suite != nullptr) return slot.suite;
    const void* suite = nullptr;
    // Raised before the slot is touched, so a refused suite is not in the chain and will not be
    // released.
    if (pica_->AcquireSuite(name, version, &suite) != kSPNoError || suite == nullptr) MissingSuiteError();
    slot.suite = suite;
    slot.name = name;
    slot.version = version;
    slot.next = acquired_;
    acquired_ = &slot;
    return suite;
  }

  // Borrowed, not owned: the broker has to outlive this object, whose destructor still calls it.
  const SPBasicSuite* pica_;
  Slot* acquired_ = nullptr;
};
