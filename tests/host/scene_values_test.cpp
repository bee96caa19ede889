// A scene's effect values applied to the instance's parameters, their errors, and check-outs
// of keyframed values at the command's time.
#include <gtest/gtest.h>

#include "effect_values.h"
#include "host_test.h"

namespace {

// Adds openError to the host fixture, for tests that expect a scene to be refused; openScene,
// instance, number and value come from the base class.
class SceneValues : public pvtest::HostTest {
 protected:
  // The error text of opening the scene (the host's or the scene reader's); empty when it opened.
  std::string openError(const std::string& effectJson) {
    // Both exception types are reduced to their text, so a caller need not know which layer
    // refused the scene. An exception of another type passes through and fails the test.
    try {
      openScene(pvtest::textScene(effectJson));
    } catch (const pvh::HostError& e) {
      return e.what();
    } catch (const pvh::SceneError& e) {
      return e.what();
    }
    return "";
  }
};

TEST_F(SceneValues, AppliesEveryKindOfValueInTheControlsUnits) {
  openScene(pvtest::textScene(R"({"Mode": "Square", "Gradient/Type": 2, "Border/Enable": true,
      "Border/Color": [1, 2, 3], "Rotation": 12.5, "Opacity": 40, "@24": 55, "#105": 3,
      "Border/Trim Paths/End": {"keys": [[0, 20], [2, 100]]}})"));
  // Choices count from one, so "Square", the second choice, reads back as 2.
  EXPECT_DOUBLE_EQ(number(1), 2);
  EXPECT_DOUBLE_EQ(number(31), 2);
  // A checkbox given true reads back as 1.
  EXPECT_DOUBLE_EQ(number(48), 1);
  // The second of [1, 2, 3] is green.
  EXPECT_DOUBLE_EQ(value(54).g, 2);
  EXPECT_DOUBLE_EQ(number(79), 12.5);
  EXPECT_DOUBLE_EQ(number(13), 40);
  EXPECT_DOUBLE_EQ(number(24), 55);
  EXPECT_DOUBLE_EQ(number(104), 3);
  // The keys are 20 at 0 s and 100 at 2 s, so at 1 s the value is halfway: 20 + 80 / 2 = 60.
  EXPECT_DOUBLE_EQ(number(59, 1.0), 60);
  // Untouched values keep their defaults.
  EXPECT_DOUBLE_EQ(number(3), 10);
  EXPECT_DOUBLE_EQ(value(14).r, 128);
}

TEST_F(SceneValues, TheKindOfTheValueTellsSameNamedParametersApart) {
  // "Individual Rounding/Top Left" is both a checkbox (@17) and a slider (@23).
  openScene(pvtest::textScene(R"({"Individual Rounding/Top Left": 25})"));
  // The value is a number, so it must land on the slider. The checkbox stays at 1 although it has
  // the same path.
  EXPECT_DOUBLE_EQ(number(23), 25);
  EXPECT_DOUBLE_EQ(number(17), 1);
}

TEST_F(SceneValues, BadNamesAndValuesAreOneLineNamingWhatIsKnown) {
  struct Case {
    const char* effect;
    std::vector<const char*> mentions;
  };
  // Each row pairs an effect with fragments its error must contain. For an ambiguous name these
  // include the full paths or the @ positions that would settle the choice, and for a bad value
  // the permitted range or kind.
  const Case cases[] = {
      {R"({"Colour": [1, 2, 3]})", {"unknown parameter \"Colour\"", "Mode", "Color"}},
      {R"({"Border/Nope": 1})", {"unknown parameter \"Border/Nope\""}},
      {R"({"Enable": true})", {"ambiguous", "Gradient/Enable", "Border/Dashes/Enable"}},
      {R"({"Gradient/Start Position X": 10})", {"ambiguous", "@32", "@36"}},
      {R"({"Uniform Expansion": 2500})", {"Uniform Expansion", "2500", "-2000 to 2000"}},
      {R"({"@36": 150})", {"@36", "-1000 to 100"}},
      {R"({"Mode": "Circle"})", {"unknown choice", "Auto", "Polygon"}},
      {R"({"Mode": 4})", {"out of range 1 to 3"}},
      {R"({"Mode": {"keys": [[0, 1], [1, 3]]}})", {"cannot be animated"}},
      {R"({"Color": [300, 0, 0]})", {"0 to 255"}},
      {R"({"Border/Enable": "yes"})", {"expected true or false"}},
      {R"({"Reset Transforms": 1})", {"button holds no value"}},
      {R"({"Color": [1, 2, 3], "@14": [4, 5, 6]})", {"both name"}},
      {R"([1, 2])", {"must be an object"}},
  };
  // All cases run on the same host, so a refused scene must also leave it able to take the next
  // one.
  for (const Case& c : cases) {
    const std::string error = openError(c.effect);
    // openError returns an empty string when the scene opens, so a case that is wrongly accepted
    // fails here instead of passing unnoticed.
    EXPECT_NE(error.find("layer \"Text\""), std::string::npos) << c.effect << " -> " << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    for (const char* m : c.mentions) EXPECT_NE(error.find(m), std::string::npos) << c.effect << " -> " << error;
  }
  EXPECT_FALSE(host().hasScene());  // nothing of a failed scene is kept
}

TEST_F(SceneValues, CheckoutHandsTheValueAtTheRequestedTimeAndIsHeldUntilCheckin) {
  openScene(pvtest::textScene(R"({"Uniform Expansion": {"keys": [[0, 0], [1, 30]]},
      "Anchor X": {"keys": [[0, "Left"], [1, "Right"]]}, "Color": {"keys": [[0, [0, 0, 0]], [1, [200, 100, 50]]]}})"));
  pvh::EffectInstance& fx = instance();
  const pvh::TimeContext t = pvh::timeAt(host().scene().composition, *fx.layer, 0.5);
  PF_InData in = host().makeInData(fx, t);
  // At 3000 units a second, 0.5 s is 1500 units, and a step of 100 is a thirtieth of a second.
  EXPECT_EQ(in.time_scale, 3000u);
  EXPECT_EQ(in.current_time, 1500);
  EXPECT_EQ(in.time_step, 100);

  PF_ParamDef slider, popup, color;
  // The slider and the popup are asked for at the current time, the colour at 2250. That shows
  // that the time argument decides the value, not the time the PF_InData was made for.
  ASSERT_EQ(in.inter.checkout_param(in.effect_ref, 3, in.current_time, in.time_step, in.time_scale, &slider), 0);
  ASSERT_EQ(in.inter.checkout_param(in.effect_ref, 89, in.current_time, in.time_step, in.time_scale, &popup), 0);
  ASSERT_EQ(in.inter.checkout_param(in.effect_ref, 14, 2250, in.time_step, in.time_scale, &color), 0);
  // Each successful check-out adds one entry to the ledger, and it stays there until the matching
  // check-in.
  EXPECT_EQ(pvh::core().ledger.count(pvh::Held::Param), 3);
  // Halfway between 0 at 0 s and 30 at 1 s.
  EXPECT_DOUBLE_EQ(slider.u.fs_d.value, 15);
  EXPECT_FLOAT_EQ(slider.u.fs_d.valid_max, 2000);  // the whole definition comes along
  EXPECT_EQ(popup.u.pd.value, 1);                    // popups hold until the next key
  EXPECT_STREQ(popup.u.pd.u.namesptr, "Left|Middle|Right");
  // 2250 / 3000 is 0.75 s, so red is 200 * 0.75 = 150 and green 100 * 0.75 = 75.
  EXPECT_EQ(color.u.cd.value.red, 150);             // three quarters of a second
  EXPECT_EQ(color.u.cd.value.green, 75);

  PF_PixelFloat f;
  const auto* colors = static_cast<const PF_ColorParamSuite1*>(pvh::core().suites.find(kPFColorParamSuite, 1));
  ASSERT_NE(colors, nullptr);
  // The suite converts the checked-out 8-bit colour to floats, so red is 150 / 255, about 0.588,
  // and alpha comes out as 1.
  ASSERT_EQ(colors->PF_GetFloatingPointColorFromColorDef(in.effect_ref, &color, &f), 0);
  EXPECT_FLOAT_EQ(f.red, 150 / 255.0f);
  EXPECT_FLOAT_EQ(f.alpha, 1.0f);

  for (PF_ParamDef* d : {&slider, &popup, &color}) EXPECT_EQ(in.inter.checkin_param(in.effect_ref, d), 0);
  EXPECT_EQ(pvh::core().ledger.count(pvh::Held::Param), 0);
  // A second check-in of the same definition returns an error and is also recorded as misuse,
  // which the next line counts.
  EXPECT_NE(in.inter.checkin_param(in.effect_ref, &slider), 0);  // not held any more
  EXPECT_EQ(pvh::core().ledger.misuse().size(), 1u);
  // Drops the misuse provoked on purpose, so that it does not stay behind in the shared ledger.
  pvh::core().ledger.clear();
  EXPECT_NE(in.inter.checkout_param(in.effect_ref, 110, 0, 100, 3000, &slider), 0);
  EXPECT_NE(in.inter.add_param(in.effect_ref, -1, &slider), 0);  // only during parameter setup
}

TEST_F(SceneValues, ChangedValuesAreWrittenBackUnderTheirOwnKeyOrAPathThatNamesThemOnly) {
  openScene(pvtest::textScene(R"({"Border/Color": [1, 2, 3]})"));
  pvh::ParamStore& params = instance().params;
  // Mirrors the scene's effect object, so that the stored colour has an existing key to replace
  // while the other parameters need new ones.
  nlohmann::json effect = {{"Border/Color", {1, 2, 3}}};
  // The first member is the plain number, unused for a colour; red, green and blue follow.
  params.setConstant(54, pvh::ParamValue{0, 9, 8, 7});
  params.setConstant(36, pvh::ParamValue{12});
  params.setConstant(40, pvh::ParamValue{60});
  params.setConstant(55, pvh::ParamValue{2});
  params.setKeys(3, {{0, pvh::ParamValue{1}}, {1, pvh::ParamValue{2}}});
  for (PF_ParamIndex i : {54, 36, 40, 55, 3}) pvh::storeEffectValue(effect, params, i);
  EXPECT_EQ(effect["Border/Color"], nlohmann::json({9, 8, 7}));
  // "Gradient/Start Position X" names both @32 and @36, so the value is stored under its position.
  // The path of @40 names one parameter only and can be used as it is.
  EXPECT_EQ(effect["@36"], 12.0);
  EXPECT_EQ(effect["Gradient/End Position Y"], 60.0);
  // A popup is stored as the text of its choice, here the second one, not as a number.
  EXPECT_EQ(effect["Border/Cap Style"], "Round");
  // Keys are stored as [time, value] pairs, so [1][1] is the value of the second key.
  EXPECT_EQ(effect["Uniform Expansion"]["keys"][1][1], 2.0);
  // What was written reads back the same.
  pvh::ParamStore copy = host().definitions();
  pvh::applyEffectValues(copy, effect);
  // Adding x and g lets one loop check both kinds: the colour @54 contributes its green, the
  // others their plain number.
  for (PF_ParamIndex i : {54, 36, 40, 55}) EXPECT_DOUBLE_EQ(copy.rawAt(i, 0).x + copy.rawAt(i, 0).g, params.rawAt(i, 0).x + params.rawAt(i, 0).g);
  // Halfway between the keys 1 at 0 s and 2 at 1 s, which shows that the animation survived and
  // not just one value.
  EXPECT_DOUBLE_EQ(copy.rawAt(3, 0.5).x, 1.5);
}

TEST_F(SceneValues, ANullLayerCannotCarryTheEffect) {
  // Written out in full because the layer type is what matters here; the effect itself is empty
  // and gives no other cause for refusal.
  const std::string scene = R"({"composition": {"width": 100, "height": 100},
      "layers": [{"name": "Empty", "type": "null", "effect": {}}]})";
  // Either exception is accepted, but a HostError must name the layer. Only a scene that opens
  // reaches FAIL.
  try {
    openScene(scene);
    FAIL() << "opened";
  } catch (const pvh::HostError& e) {
    EXPECT_NE(std::string(e.what()).find("Empty"), std::string::npos) << e.what();
  } catch (const pvh::SceneError&) {
    // the scene reader may refuse it first
  }
}

}  // namespace
