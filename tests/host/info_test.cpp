// What the host learns from the module at load: registration, global setup, about text and
// the parameter set, for both deliverables and both host applications.
#include <gtest/gtest.h>

#include <set>

#include "host_test.h"

namespace {

using pvtest::Variant;

class HostInfo : public pvtest::HostVariantTest {};

TEST_P(HostInfo, RegistrationAndGlobalSetupInAfterEffects) {
  pvh::Host& host = makeVariantHost();
  const pvh::Registration& r = host.registration();
  EXPECT_EQ(r.name, "Pelvane 2");
  EXPECT_EQ(r.matchName, "VHPV2");
  EXPECT_EQ(r.category, "Vornhalt");
  EXPECT_EQ(r.entryPoint, "EffectMain");
  EXPECT_EQ(r.kind, 0x65464B54);
  EXPECT_EQ(r.apiMajor, 13);
  EXPECT_EQ(r.apiMinor, 25);
  EXPECT_EQ(r.reserved, 8);
  // The version is what tells the two variants apart here; both flag words are the same for either
  // one.
  EXPECT_EQ(host.version(), GetParam() == Variant::Mac ? 0x93004u : 0x92004u);
  EXPECT_EQ(host.outFlags(), 0x04000000);
  EXPECT_EQ(host.outFlags2(), 0x08021408);

  std::string about;
  EXPECT_EQ(host.about(&about), PF_Err_NONE);
  const std::string first = GetParam() == Variant::Mac ? "Pelvane 2 v1.2.6\nDraws a customizable shape around text.\n\n"
                                                       : "Pelvane 2 v1.2.4\nDraws a customisable shape around text.\n\n";
  // Only the opening of the text is compared; the rest is held just to ending in a line break and
  // to the length limit.
  EXPECT_EQ(about.substr(0, first.size()), first);
  // Calling back() on an empty string is undefined, so the test must stop here if there is no
  // text.
  ASSERT_FALSE(about.empty());
  EXPECT_EQ(about.back(), '\n');
  EXPECT_LE(about.size(), 255u);
}

TEST_P(HostInfo, PremiereMakesTheMacModuleObsoleteAndSilencesTheAbout) {
  pvh::HostOptions options;
  options.applId = PF_ApplId_Premiere;
  pvh::Host& host = makeVariantHost(options);
  // Under Premiere the Mac variant's flag word is replaced, not extended: 0x04000000 is gone. The
  // Win variant reports the same flags as in After Effects.
  EXPECT_EQ(host.outFlags(), GetParam() == Variant::Mac ? 0x00200000 : 0x04000000);
  EXPECT_EQ(host.outFlags2(), 0x08021408);
  EXPECT_EQ(host.version(), GetParam() == Variant::Mac ? 0x93004u : 0x92004u);
  // Filled beforehand so that the check can tell a text that was cleared from one that was never
  // touched.
  std::string about = "untouched";
  EXPECT_EQ(host.about(&about), PF_Err_NONE);
  EXPECT_EQ(about, "");
}

TEST_P(HostInfo, ParameterSetupAdds109DefinitionsBehindTheInputLayer) {
  const pvh::ParamStore& defs = makeVariantHost().definitions();
  // Fatal on a wrong count, because the fixed positions read below go up to @104. The 110 are the
  // input layer at @0 and the 109 added definitions.
  ASSERT_EQ(defs.count(), 110);
  EXPECT_EQ(defs.slot(0).def.param_type, PF_Param_LAYER);
  std::set<A_long> ids;
  int depth = 0;
  for (PF_ParamIndex i = 1; i < defs.count(); ++i) {
    // insert() reports false in second when the id is already in the set, which names the position
    // of the later duplicate.
    EXPECT_TRUE(ids.insert(defs.slot(i).def.uu.id).second) << "duplicate id at @" << i;
    if (defs.slot(i).def.param_type == PF_Param_GROUP_START) ++depth;
    if (defs.slot(i).def.param_type == PF_Param_GROUP_END) {
      // The decrement inside the check is needed for the count itself. An end that comes before
      // its start takes the depth to -1 and fails here, while a group left open shows up as a
      // depth above 0 after the loop.
      EXPECT_GE(--depth, 0) << "@" << i;
    }
  }
  EXPECT_EQ(depth, 0);
  EXPECT_EQ(defs.pathOf(1), "Mode");
  EXPECT_EQ(defs.slot(1).choices, "Auto|Square|Polygon");
  EXPECT_EQ(defs.slot(1).def.flags, 0x42);
  EXPECT_EQ(defs.pathOf(64), "Border/Dashes/Length");
  EXPECT_EQ(defs.pathOf(23), "Individual Rounding/Top Left");
  EXPECT_EQ(defs.pathOf(86), "Transform/Skew/Offset X");
  EXPECT_EQ(defs.slot(42).addedName, "Presets");
  EXPECT_EQ(defs.slot(42).choices, "Horizontal");
  EXPECT_EQ(defs.slot(43).addedName, "");
  EXPECT_FLOAT_EQ(defs.slot(36).def.u.fs_d.valid_max, 100);
  EXPECT_FLOAT_EQ(defs.slot(32).def.u.fs_d.valid_max, 1000);
  EXPECT_EQ(defs.slot(102).def.ui_flags, PF_PUI_NO_ECW_UI);
  EXPECT_EQ(defs.slot(41).def.ui_flags, PF_PUI_ECW_SEPARATOR);
  // Ids and positions are separate numberings: id 105 sits at @104, so one can't stand in for the
  // other.
  EXPECT_EQ(defs.byId(105), 104);
  // Values start at the defaults.
  EXPECT_DOUBLE_EQ(defs.rawAt(3, 0).x, 10);
  EXPECT_DOUBLE_EQ(defs.rawAt(89, 0).x, 2);
  EXPECT_DOUBLE_EQ(defs.rawAt(14, 0).r, 128);
}

INSTANTIATE_TEST_SUITE_P(Variants, HostInfo, pvtest::bothVariants(), pvtest::variantParamName);

class HostLoading : public pvtest::HostTest {};

TEST_F(HostLoading, AMissingOrUnloadableModuleIsOneClearError) {
  pvh::HostOptions options;
  options.pluginPath = "/nonexistent/Pelvane2.so";
  try {
    pvh::Host host(options);
    FAIL() << "a missing module loaded";
  } catch (const pvh::HostError& e) {
    EXPECT_NE(std::string(e.what()).find("/nonexistent/Pelvane2.so"), std::string::npos) << e.what();
  }
  // This file exists but can't be loaded as a module, which is a different failure from the
  // missing path above and must end in the same kind of exception.
  options.pluginPath = PV2_SOURCE_DIR "/CMakeLists.txt";
  EXPECT_THROW(pvh::Host host(options), pvh::HostError);
}

TEST_F(HostLoading, TheApiVersionTravelsInEveryCommand) {
  pvh::HostOptions options;
  options.apiMajor = 13;
  // Chosen to differ from the 25 that the module registers, so the check below proves that the
  // host's option is what gets passed on.
  options.apiMinor = 14;
  pvh::Host& h = makeHost(Variant::Mac, options);
  pvh::EffectInstance probe;
  const PF_InData in = h.makeInData(probe, pvh::TimeContext());
  EXPECT_EQ(in.version.major, 13);
  EXPECT_EQ(in.version.minor, 14);
  EXPECT_EQ(in.appl_id, PF_ApplId_AfterEffects);
  EXPECT_EQ(in.pica_basicP, pvh::broker());
  EXPECT_NE(in.utils->ansi.strcpy, nullptr);
}

}  // namespace
