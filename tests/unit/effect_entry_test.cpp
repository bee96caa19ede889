// Registration, global setup, the about text, dispatch of unhandled commands and the error
// boundary of the command entry point.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "AE_Effect.h"
#include "AE_Suites.h"
#include "SPBasic.h"
#include "core.h"

// With C linkage the symbol does not carry the parameter types, so the linker won't notice if
// these declarations drift from the definitions. Change both together.
extern "C" PF_Err PluginDataEntryFunction(PF_PluginDataPtr inPtr, PF_PluginDataCB inPluginDataCallBackPtr,
                                          SPBasicSuite* inSPBasicSuitePtr, const char* inHostName,
                                          const char* inHostVersion);
extern "C" PF_Err EffectMain(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                             PF_LayerDef* output, void* extra);

namespace {

#ifdef PV2_TEST_WINDOWS
// The two builds report different versions, flags and about texts, so the expected values below
// are chosen by this constant.
constexpr bool kWindows = true;
#else
constexpr bool kWindows = false;
#endif

// A non-zero filler: a record filled with it shows writes of zero as well, which a cleared record
// would hide.
constexpr unsigned char kPattern = 0xA5;

// Registers a suite table for the length of a test and puts back what was there before.
class SuiteOverride {
 public:
  // The old table is looked up in the initialiser list, before the body registers the new one; the
  // other way round the override would save itself. A null table makes the suite count as missing.
  SuiteOverride(const char* name, A_long version, const void* table)
      : name_(name), version_(version), previous_(pvh::core().suites.find(name, version)) {
    pvh::core().suites.add(name_, version_, table);
  }
  // Locals are destroyed in reverse order, so nested overrides of one suite unwind to the table
  // that was there first.
  ~SuiteOverride() { pvh::core().suites.add(name_, version_, previous_); }

 private:
  std::string name_;
  A_long version_;
  const void* previous_;
};

// For plain C records only, since the bytes are written over the whole object. Pointers in the
// result hold the filler and must be replaced before anything follows them.
template <typename T>
T patterned() {
  T record;
  std::memset(&record, kPattern, sizeof record);
  return record;
}

template <typename T>
bool untouched(const T& record) {
  // Reading through unsigned char is the one view of an arbitrary object that the aliasing rules
  // permit, and it covers all fields without naming them.
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&record);
  for (size_t i = 0; i < sizeof record; ++i)
    if (bytes[i] != kPattern) return false;
  return true;
}

// --- registration ---

struct RegistrationCall {
  int calls = 0;
  PF_PluginDataPtr ptr = nullptr;
  std::string name, matchName, category, entryPoint;
  A_long kind = 0, major = 0, minor = 0, reserved = 0;
};
// The callback is a plain function and cannot capture, so it reports through globals. They outlive
// a test, hence the reset before each use.
RegistrationCall registration;
PF_Err registrationResult = PF_Err_NONE;

PF_Err recordRegistration(PF_PluginDataPtr inPtr, const A_u_char* name, const A_u_char* matchName,
                          const A_u_char* category, const A_u_char* entryPoint, A_long kind, A_long major,
                          A_long minor, A_long reserved) {
  ++registration.calls;
  registration.ptr = inPtr;
  // The texts are copied into strings, so the checks don't depend on the caller's pointers after
  // the call returns.
  registration.name = reinterpret_cast<const char*>(name);
  registration.matchName = reinterpret_cast<const char*>(matchName);
  registration.category = reinterpret_cast<const char*>(category);
  registration.entryPoint = reinterpret_cast<const char*>(entryPoint);
  registration.kind = kind;
  registration.major = major;
  registration.minor = minor;
  registration.reserved = reserved;
  return registrationResult;
}

TEST(EffectEntryRegistration, HandsTheIdentityToTheCallbackOnce) {
  registration = {};
  registrationResult = PF_Err_NONE;
  int token = 0;
  // Suite pointer, host name and host version are null here: registration has to work from the
  // first two arguments alone.
  EXPECT_EQ(PF_Err_NONE, PluginDataEntryFunction(&token, recordRegistration, nullptr, nullptr, nullptr));
  EXPECT_EQ(1, registration.calls);
  EXPECT_EQ(&token, registration.ptr);
  EXPECT_EQ("Pelvane 2", registration.name);
  EXPECT_EQ("VHPV2", registration.matchName);
  EXPECT_EQ("Vornhalt", registration.category);
  EXPECT_EQ("EffectMain", registration.entryPoint);
  EXPECT_EQ(0x65464B54, registration.kind);
  EXPECT_EQ(13, registration.major);
  EXPECT_EQ(25, registration.minor);
  EXPECT_EQ(8, registration.reserved);
}

TEST(EffectEntryRegistration, ReturnsWhateverTheCallbackReturns) {
  // Two known codes and two arbitrary numbers, so a result that was mapped or limited to known
  // errors would fail.
  for (PF_Err result : std::initializer_list<PF_Err>{PF_Err_OUT_OF_MEMORY, PF_Err_INTERNAL_STRUCT_DAMAGED, 0x4B1D, -7}) {
    registration = {};
    registrationResult = result;
    EXPECT_EQ(result, PluginDataEntryFunction(nullptr, recordRegistration, pvh::broker(), "host", "1.0"));
    EXPECT_EQ(1, registration.calls);
  }
  // Puts the shared result back for whichever test runs next.
  registrationResult = PF_Err_NONE;
}

// --- global setup ---

struct SetupResult {
  PF_Err err;
  PF_OutData out;
};

SetupResult globalSetup(A_long applId) {
  PF_InData in = patterned<PF_InData>();
  // Apart from this and the suite pointer, the input holds only filler, so the handler can rely on
  // no other field.
  in.appl_id = applId;
  in.pica_basicP = nullptr;  // global setup acquires no suite
  SetupResult r{PF_Err_NONE, patterned<PF_OutData>()};
  r.err = EffectMain(PF_Cmd_GLOBAL_SETUP, &in, &r.out, nullptr, nullptr, nullptr);
  return r;
}

// Everything but the three reported fields keeps its old bytes.
bool onlyVersionAndFlagsWritten(const PF_OutData& out) {
  // Works on a copy: the three reported fields get the filler back, and any byte that still
  // differs was written elsewhere in the record.
  PF_OutData copy = out;
  std::memset(&copy.my_version, kPattern, sizeof copy.my_version);
  std::memset(&copy.out_flags, kPattern, sizeof copy.out_flags);
  std::memset(&copy.out_flags2, kPattern, sizeof copy.out_flags2);
  return untouched(copy);
}

TEST(EffectEntryGlobalSetup, ReportsVersionAndFlagsInAfterEffects) {
  const SetupResult r = globalSetup(PF_ApplId_AfterEffects);
  EXPECT_EQ(PF_Err_NONE, r.err);
  EXPECT_EQ(kWindows ? 0x92004u : 0x93004u, r.out.my_version);
  EXPECT_EQ(0x04000000, r.out.out_flags);
  EXPECT_EQ(0x08021408, r.out.out_flags2);
  EXPECT_TRUE(onlyVersionAndFlagsWritten(r.out));
}

TEST(EffectEntryGlobalSetup, PremiereGetsObsoleteFlagOnlyFromTheMacDeliverable) {
  const SetupResult r = globalSetup(PF_ApplId_Premiere);
  EXPECT_EQ(PF_Err_NONE, r.err);
  EXPECT_EQ(kWindows ? 0x92004u : 0x93004u, r.out.my_version);
  // On the non-Windows build the Premiere value replaces the usual one instead of adding to it:
  // 0x200000 does not contain the 0x04000000 bit.
  EXPECT_EQ(kWindows ? 0x04000000 : 0x200000, r.out.out_flags);
  EXPECT_EQ(0x08021408, r.out.out_flags2);
  EXPECT_TRUE(onlyVersionAndFlagsWritten(r.out));
}

// --- about ---

int strcpyCalls = 0;
int formatCalls = 0;

// Counts the call and still does the copy, so the text can be checked in the output record.
A_char* recordingStrcpy(A_char* dst, const A_char* src) {
  ++strcpyCalls;
  return std::strcpy(dst, src);
}
// Writes nothing and counts instead. The text must be copied as it is, never used as a format
// string.
int forbiddenSprintf(A_char*, const A_char*, ...) {
  ++formatCalls;
  return 0;
}

PF_ANSICallbacksSuite1 makeAnsiSuite() {
  PF_ANSICallbacksSuite1 suite;
  // Entries that are not set below stay null, so the handler can use no other function of this
  // suite.
  std::memset(&suite, 0, sizeof suite);
  suite.strcpy = recordingStrcpy;
  suite.sprintf = forbiddenSprintf;
  return suite;
}

struct AboutResult {
  PF_Err err;
  PF_OutData out;
};

AboutResult about(A_long applId, SPBasicSuite* broker = pvh::broker()) {
  PF_InData in = patterned<PF_InData>();
  in.appl_id = applId;
  in.pica_basicP = broker;
  AboutResult r{PF_Err_NONE, patterned<PF_OutData>()};
  r.err = EffectMain(PF_Cmd_ABOUT, &in, &r.out, nullptr, nullptr, nullptr);
  return r;
}

class EffectEntryAbout : public ::testing::Test {
 protected:
  void SetUp() override {
    strcpyCalls = 0;
    formatCalls = 0;
    // Taken before the test body, so TearDown can show that suites acquired during it were
    // released, on the failing paths too.
    suitesHeld_ = pvh::core().ledger.count(pvh::Held::Suite);
  }
  void TearDown() override { EXPECT_EQ(suitesHeld_, pvh::core().ledger.count(pvh::Held::Suite)); }

  PF_ANSICallbacksSuite1 ansi_ = makeAnsiSuite();
  long suitesHeld_ = 0;
};

TEST_F(EffectEntryAbout, CopiesTheTextVerbatimThroughTheAnsiSuite) {
  SuiteOverride ansi(kPFANSISuite, kPFANSISuiteVersion1, &ansi_);
  const AboutResult r = about(PF_ApplId_AfterEffects);
  EXPECT_EQ(PF_Err_NONE, r.err);
  // The builds differ in the version number and in the spelling of "customisable"; the comparison
  // also covers the final line break.
  const std::string expected = kWindows ? "Pelvane 2 v1.2.4\nDraws a customisable shape around text.\n\n"
                                          "Copyright 2026 Vornhalt Studio\nhttps://vornhalt.example/pelvane\n"
                                        : "Pelvane 2 v1.2.6\nDraws a customizable shape around text.\n\n"
                                          "Copyright 2026 Vornhalt Studio\nhttps://vornhalt.example/pelvane\n";
  EXPECT_EQ(expected, std::string(r.out.return_msg));
  EXPECT_EQ(1, strcpyCalls);
  EXPECT_EQ(0, formatCalls);
  // Nothing else of the output record is written.
  PF_OutData copy = r.out;
  std::memset(copy.return_msg, kPattern, sizeof copy.return_msg);
  EXPECT_TRUE(untouched(copy));
}

TEST_F(EffectEntryAbout, WritesNothingInPremiere) {
  // The working suite is registered on purpose: that no copy happens must come from the host
  // check, not from a missing table.
  SuiteOverride ansi(kPFANSISuite, kPFANSISuiteVersion1, &ansi_);
  const AboutResult r = about(PF_ApplId_Premiere);
  EXPECT_EQ(PF_Err_NONE, r.err);
  EXPECT_TRUE(untouched(r.out));
  EXPECT_EQ(0, strcpyCalls);
}

TEST_F(EffectEntryAbout, MissingAnsiSuiteOrBrokerIsABadCallbackAndLeavesTheMessageAlone) {
  SuiteOverride missing(kPFANSISuite, kPFANSISuiteVersion1, nullptr);
  // The first pass has a broker but a null suite table, the second no broker at all; both must
  // give the same code. The cast gives the list one element type.
  for (SPBasicSuite* broker : {pvh::broker(), static_cast<SPBasicSuite*>(nullptr)}) {
    const AboutResult r = about(PF_ApplId_AfterEffects, broker);
    EXPECT_EQ(PF_Err_BAD_CALLBACK_PARAM, r.err);
    EXPECT_TRUE(untouched(r.out));
  }
}

// --- dispatch ---

TEST(EffectEntryDispatch, UnhandledCommandsReturnNoneAndWriteNothing) {
  // The last three are bare numbers, one of them negative, so the default branch is tested beyond
  // the named commands.
  for (PF_Cmd cmd : std::initializer_list<PF_Cmd>{PF_Cmd_RENDER, PF_Cmd_SEQUENCE_SETUP, PF_Cmd_FRAME_SETUP, PF_Cmd_GLOBAL_SETDOWN,
                     PF_Cmd_SEQUENCE_FLATTEN, PF_Cmd_EVENT, 25, 1000, -1}) {
    // Fresh records for each command, so one stray write is reported against the command that made
    // it.
    PF_InData in = patterned<PF_InData>();
    PF_OutData out = patterned<PF_OutData>();
    PF_LayerDef output = patterned<PF_LayerDef>();
    EXPECT_EQ(PF_Err_NONE, EffectMain(cmd, &in, &out, nullptr, &output, nullptr)) << "command " << cmd;
    EXPECT_TRUE(untouched(in) && untouched(out) && untouched(output)) << "command " << cmd;
  }
}

// --- error boundary: a handler (parameter setup) whose host callback raises ---

enum class Raise { Int516, Int13, BadAlloc, RuntimeError };
// Chosen through a global because the callback's signature has no room for it.
Raise raiseKind = Raise::Int516;

PF_Err raisingAddParam(PF_ProgPtr, PF_ParamIndex, PF_ParamDefPtr) {
  switch (raiseKind) {
    // A catch clause matches the thrown type without integer conversions, so the cast to int
    // decides which handler takes it.
    case Raise::Int516: throw static_cast<int>(PF_Err_BAD_CALLBACK_PARAM);
    case Raise::Int13: throw static_cast<int>(A_Err_MISSING_SUITE);
    case Raise::BadAlloc: throw std::bad_alloc();
    case Raise::RuntimeError: throw std::runtime_error("host fault");
  }
  return PF_Err_NONE;
}

A_char* plainStrcpy(A_char* dst, const A_char* src) { return std::strcpy(dst, src); }

TEST(EffectEntryBoundary, RaisedIntIsTheResultAndAnythingElseIsDamage) {
  // Raised integers come back as they are, 516 and 13. Exceptions of other types both become 512,
  // so even bad_alloc is not reported as out of memory.
  const struct {
    Raise raise;
    PF_Err expected;
  } cases[] = {{Raise::Int516, 516}, {Raise::Int13, 13}, {Raise::BadAlloc, 512}, {Raise::RuntimeError, 512}};
  PF_UtilCallbacks utils;
  std::memset(&utils, 0, sizeof utils);
  utils.ansi.strcpy = plainStrcpy;
  for (const auto& c : cases) {
    raiseKind = c.raise;
    PF_InData in;
    // Zeroed, not filled with the pattern, because parameter setup really runs and reads this
    // record up to the raising callback.
    std::memset(&in, 0, sizeof in);
    in.utils = &utils;
    in.inter.add_param = raisingAddParam;
    PF_OutData out = patterned<PF_OutData>();
    PF_Err err = PF_Err_NONE;
    // An exception must not leave a function with C linkage that the host calls. If one did, err
    // would keep its initial value and the next check would fail too.
    EXPECT_NO_THROW(err = EffectMain(PF_Cmd_PARAMS_SETUP, &in, &out, nullptr, nullptr, nullptr));
    EXPECT_EQ(c.expected, err);
    EXPECT_TRUE(untouched(out));
  }
}

}  // namespace
