// The host's parameter store on its own: keyframes, control units, undo groups, name paths.
#include <gtest/gtest.h>

#include <cstring>

#include "params.h"

namespace {

// Sets the current value and the default alike, since a store starts from the value. The name must
// fit the definition's fixed array, with its terminator.
PF_ParamDef slider(const char* name, double dephault, float lo, float hi, A_long id) {
  PF_ParamDef d;
  std::memset(&d, 0, sizeof d);
  d.param_type = PF_Param_FLOAT_SLIDER;
  std::strcpy(d.name, name);
  d.uu.id = id;
  d.u.fs_d.value = dephault;
  d.u.fs_d.dephault = static_cast<float>(dephault);
  d.u.fs_d.valid_min = lo;
  d.u.fs_d.valid_max = hi;
  d.u.fs_d.precision = 1;
  return d;
}

// Everything but type, name and id stays zero, so an angle made here starts at 0, while popups,
// colours and checkboxes need their value filled in by the caller.
PF_ParamDef ofType(PF_ParamType type, const char* name, A_long id) {
  PF_ParamDef d;
  std::memset(&d, 0, sizeof d);
  d.param_type = type;
  std::strcpy(d.name, name);
  d.uu.id = id;
  return d;
}

// @1 Size, @2 Group{ @3 Size, @4 Mode popup, @5 Tint colour, @6 On checkbox, @7 Turn angle } @8 end
pvh::ParamStore smallStore() {
  // The order of the add calls fixes the positions that the tests use. Ids equal positions here,
  // and the name "Size" occurs twice on purpose, once at the top and once in the group, for the
  // name lookups.
  pvh::ParamStore store;
  store.add(ofType(PF_Param_LAYER, "", 0));
  store.add(slider("Size", 10, 0, 100, 1));
  store.add(ofType(PF_Param_GROUP_START, "Group", 2));
  store.add(slider("Size", 5, -50, 50, 3));
  PF_ParamDef popup = ofType(PF_Param_POPUP, "Mode", 4);
  popup.u.pd.value = popup.u.pd.dephault = 1;
  popup.u.pd.num_choices = 3;
  popup.u.pd.u.namesptr = "A|B|C";
  store.add(popup);
  PF_ParamDef color = ofType(PF_Param_COLOR, "Tint", 5);
  // PF_Pixel starts with alpha, so this is an opaque colour with red 10, green 20 and blue 30.
  color.u.cd.value = color.u.cd.dephault = PF_Pixel{255, 10, 20, 30};
  store.add(color);
  PF_ParamDef box = ofType(PF_Param_CHECKBOX, "On", 6);
  box.u.bd.value = 1;
  store.add(box);
  store.add(ofType(PF_Param_ANGLE, "Turn", 7));
  store.add(ofType(PF_Param_GROUP_END, "", 8));
  return store;
}

AEGP_StreamVal2 oneD(double v) {
  AEGP_StreamVal2 s;
  std::memset(&s, 0, sizeof s);
  s.one_d = v;
  return s;
}

TEST(ParamStore, KeepsItsOwnCopyOfTheTextsAndHandsOutValuesInControlUnits) {
  char choices[] = "A|B|C";
  pvh::ParamStore store = smallStore();
  PF_ParamDef popup = ofType(PF_Param_POPUP, "Late", 9);
  popup.u.pd.value = 2;
  popup.u.pd.num_choices = 3;
  popup.u.pd.u.namesptr = choices;
  const PF_ParamIndex at = store.add(popup);
  // Overwrites the array that the definition pointed to; a store that had kept the pointer would
  // now hand out "X|Y|Z".
  std::strcpy(choices, "X|Y|Z");  // the plug-in reuses its buffer
  EXPECT_STREQ(store.valueAt(at, 0, 30).u.pd.u.namesptr, "A|B|C");
  EXPECT_EQ(store.valueAt(at, 0, 30).u.pd.value, 2);

  store.setConstant(7, pvh::ParamValue{45.5});
  // Angles are handed out as 16.16 fixed point: 45.5 * 65536 = 2981888.
  EXPECT_EQ(store.valueAt(7, 0, 30).u.ad.value, static_cast<PF_Fixed>(45.5 * 65536));
  const PF_Pixel c = store.valueAt(5, 0, 30).u.cd.value;
  EXPECT_EQ(c.red, 10);
  EXPECT_EQ(c.blue, 30);
  EXPECT_EQ(c.alpha, 255);
}

TEST(ParamStore, KeyframesInterpolateLinearlyAndPopupsAndCheckboxesHold) {
  pvh::ParamStore store = smallStore();
  // The keys must be sorted by the store before it interpolates. The time is a value over a scale,
  // so 15 at scale 60 is 0.25 s, a quarter of the way from 0 to 20, which gives 5.
  store.setKeys(1, {{1.0, pvh::ParamValue{20}}, {0.0, pvh::ParamValue{0}}});  // unsorted on purpose
  store.setKeys(4, {{0.0, pvh::ParamValue{1}}, {1.0, pvh::ParamValue{3}}});
  store.setKeys(6, {{0.0, pvh::ParamValue{1}}, {1.0, pvh::ParamValue{0}}});
  pvh::ParamValue red, blue;
  red.r = 200;
  blue.b = 100;
  store.setKeys(5, {{0.0, red}, {2.0, blue}});
  EXPECT_DOUBLE_EQ(store.valueAt(1, 15, 60).u.fs_d.value, 5.0);   // a quarter of a second
  EXPECT_DOUBLE_EQ(store.valueAt(1, -30, 30).u.fs_d.value, 0.0);  // before the first key
  EXPECT_DOUBLE_EQ(store.valueAt(1, 90, 30).u.fs_d.value, 20.0);  // after the last
  // A popup keeps its key's value until the next key is reached: still 1 at 29/30 s and 3 at 30/30
  // s, with no 2 in between.
  EXPECT_EQ(store.valueAt(4, 29, 30).u.pd.value, 1);
  EXPECT_EQ(store.valueAt(4, 30, 30).u.pd.value, 3);
  EXPECT_EQ(store.valueAt(6, 29, 30).u.bd.value, 1);
  // Halfway between the keys at 0 and 2 s each channel is mixed by itself: red goes from 200 to 0
  // and is 100, blue goes from 0 to 100 and is 50.
  const PF_Pixel mid = store.valueAt(5, 30, 30).u.cd.value;
  EXPECT_EQ(mid.red, 100);
  EXPECT_EQ(mid.blue, 50);
}

TEST(ParamStore, StreamWritesClampToTheControlAndConvertColours) {
  pvh::ParamStore store = smallStore();
  EXPECT_TRUE(store.setValue(1, oneD(250)));
  EXPECT_DOUBLE_EQ(store.rawAt(1, 0).x, 100);
  // A popup is limited by its number of choices, so 7 becomes 3, the last one.
  EXPECT_TRUE(store.setValue(4, oneD(7)));
  EXPECT_DOUBLE_EQ(store.rawAt(4, 0).x, 3);
  AEGP_StreamVal2 c;
  std::memset(&c, 0, sizeof c);
  // The stream colour also puts alpha first, with channels from 0 to 1. Red 128/255 comes back as
  // 128, green 0.5 becomes 127.5 before rounding, and blue is 1.0.
  c.color = AEGP_ColorVal{1.0, 128 / 255.0, 0.5, 1.0};
  EXPECT_TRUE(store.setValue(5, c));
  const PF_Pixel p = store.valueAt(5, 0, 30).u.cd.value;
  EXPECT_EQ(p.red, 128);
  EXPECT_EQ(p.green, 128);  // 127.5 rounds up
  EXPECT_EQ(p.blue, 255);
  EXPECT_FALSE(store.setValue(2, oneD(1)));  // a group holds no value
  EXPECT_FALSE(store.setValue(8, oneD(1)));
}

TEST(ParamStore, OneUndoRestoresEveryWriteOfAGroupAndNestedGroupsJoinTheOuter) {
  pvh::ParamStore store = smallStore();
  store.setKeys(3, {{0.0, pvh::ParamValue{-10}}, {1.0, pvh::ParamValue{10}}});
  store.beginGroup("Outer");
  store.setValue(1, oneD(50));
  store.beginGroup("Inner");
  store.setValue(3, oneD(0));
  store.setValue(1, oneD(60));
  // Ending the inner group succeeds but makes no step; the outer group is still open and goes on
  // collecting writes.
  EXPECT_TRUE(store.endGroup());
  EXPECT_EQ(store.openGroups(), 1);
  store.setValue(6, oneD(0));
  EXPECT_TRUE(store.endGroup());
  EXPECT_FALSE(store.endGroup());  // unbalanced end: ignored
  ASSERT_EQ(store.undoSteps().size(), 1u);
  EXPECT_EQ(store.undoSteps()[0].name, "Outer");
  // The two writes to @1 count separately, along with those to @3 and @6. Undo must get back past
  // both, to 10 and not to the 50 that the first of them left.
  EXPECT_EQ(store.undoSteps()[0].writes.size(), 4u);

  ASSERT_TRUE(store.undo());
  EXPECT_DOUBLE_EQ(store.rawAt(1, 0).x, 10);
  EXPECT_DOUBLE_EQ(store.rawAt(3, 0.5).x, 0);   // keys are back
  // This is the check that proves the keys: at 0.5 s they give 0, the same as the constant written
  // over them, but at 1 s they give 10.
  EXPECT_DOUBLE_EQ(store.rawAt(3, 1.0).x, 10);
  EXPECT_DOUBLE_EQ(store.rawAt(6, 0).x, 1);
  EXPECT_FALSE(store.undo());
}

TEST(ParamStore, EmptyGroupsLeaveNoStepAndLoneWritesMakeTheirOwn) {
  pvh::ParamStore store = smallStore();
  store.beginGroup("Nothing");
  store.endGroup();
  EXPECT_TRUE(store.undoSteps().empty());
  store.setValue(1, oneD(1));
  store.setValue(1, oneD(2));
  EXPECT_EQ(store.undoSteps().size(), 2u);
  store.undo();
  // Undoing the newer of the two steps leaves the value of the older one, 1, and not the default
  // of 10.
  EXPECT_DOUBLE_EQ(store.rawAt(1, 0).x, 1);
}

TEST(ParamStore, NamePathsPreferExactPathsAndNameCandidatesOtherwise) {
  pvh::ParamStore store = smallStore();
  // "Group/Size" ends in the same name, but an exact path wins, so only one candidate comes back.
  // "@" looks up a position and "#" an id.
  EXPECT_EQ(store.matches("Size"), std::vector<PF_ParamIndex>{1});  // the top-level one is exact
  EXPECT_EQ(store.matches("Group/Size"), std::vector<PF_ParamIndex>{3});
  EXPECT_EQ(store.matches("Mode"), std::vector<PF_ParamIndex>{4});  // unique by its end
  EXPECT_EQ(store.matches("@5"), std::vector<PF_ParamIndex>{5});
  EXPECT_EQ(store.matches("#7"), std::vector<PF_ParamIndex>{7});
  EXPECT_TRUE(store.matches("@8").empty());  // a group end is never named
  EXPECT_TRUE(store.matches("@0").empty());
  EXPECT_TRUE(store.matches("#99").empty());
  std::string error;
  EXPECT_FALSE(store.find("Group/Nope", &error));
  EXPECT_NE(error.find("unknown parameter \"Group/Nope\""), std::string::npos) << error;
  EXPECT_NE(error.find("Size"), std::string::npos) << error;
}

TEST(ParamStore, PanelTextsFollowTheControl) {
  pvh::ParamStore store = smallStore();
  // The single decimal matches the slider's precision of 1. Popup values count from 1, so 1 shows
  // as "A", and a colour is shown without its alpha.
  EXPECT_EQ(pvh::valueText(store.slot(1), store.rawAt(1, 0)), "10.0");
  EXPECT_EQ(pvh::valueText(store.slot(4), store.rawAt(4, 0)), "A");
  EXPECT_EQ(pvh::valueText(store.slot(5), store.rawAt(5, 0)), "(10, 20, 30)");
  EXPECT_EQ(pvh::valueText(store.slot(6), store.rawAt(6, 0)), "on");
}

}  // namespace
