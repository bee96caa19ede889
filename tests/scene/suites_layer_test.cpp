/*
 * Calls the layer, composition, matrix, text outline and path function tables and compares their
 * answers with hand-worked numbers or with direct calls to pvh::layerToWorld and
 * pvh::textOutlines. The fixture acquires the tables from the broker before a test and gives them
 * back afterwards, while pvh::core() carries the ledger and the fault injector from one test to
 * the next. Tests build a scene from JSON and pass the addresses of its layers as handles, so the
 * scene has to outlive the calls. Outline handles must be disposed within the test, or the ledger
 * check in TearDown fails.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "core.h"
#include "scene_helpers.h"
#include "suites_layer.h"
#include "text.h"
#include "transform.h"

namespace {

// Suites taken through the broker as the plug-in takes them; the ledger must be empty at the end.
class LayerSuites : public ::testing::Test {
 protected:
  // The core outlives a single test, so registration runs once per process, while ledger and fault
  // state are reset each time. Clearing has to come before the acquisitions: done later, it would
  // wipe the entries that TearDown is about to release.
  void SetUp() override {
    static bool registered = false;
    if (!registered) pvh::registerLayerSuites(pvh::core().suites);
    registered = true;
    pvh::core().ledger.clear();
    pvh::core().faults.disarm();
    pvh::core().faults.resetCount();
    // A failed ASSERT inside acquire returns from that helper alone, so the remaining suites are
    // still requested. GoogleTest then skips the test body because SetUp had a fatal failure, and
    // the null table pointer is not used.
    acquire(kAEGPLayerSuite, kAEGPLayerSuiteVersion13, &layer13);
    acquire(kAEGPLayerSuite, kAEGPLayerSuiteVersion11, &layer11);
    acquire(kAEGPCompSuite, kAEGPCompSuiteVersion19, &comp);
    acquire(kAEGPMathSuite, kAEGPMathSuiteVersion1, &math);
    acquire(kAEGPTextLayerSuite, kAEGPTextLayerSuiteVersion1, &text);
    acquire(kPFPathDataSuite, kPFPathDataSuiteVersion1, &path);
  }
  void TearDown() override {
    // Disarm first: a fault still armed by the test could otherwise strike the releases below.
    pvh::core().faults.disarm();
    for (const auto& s : acquired) pvh::broker()->ReleaseSuite(s.first, s.second);
    EXPECT_TRUE(pvh::core().ledger.empty()) << pvh::core().ledger.describe();
    // Checked apart from the leak test, since a ledger can end up empty and still have recorded a
    // wrong call on the way.
    EXPECT_TRUE(pvh::core().ledger.misuse().empty());
  }
  template <typename Suite>
  void acquire(const char* name, A_long version, const Suite** into) {
    const void* p = nullptr;
    ASSERT_EQ(pvh::broker()->AcquireSuite(name, version, &p), kSPNoError) << name << " " << version;
    *into = static_cast<const Suite*>(p);
    // Reached only after a successful acquisition, so TearDown releases exactly what was obtained,
    // one release per entry.
    acquired.emplace_back(name, version);
  }
  static AEGP_LayerH handle(const pvh::Scene& scene, const char* name) {
    // The handle is the plain address of the layer inside the scene and owns nothing.
    return reinterpret_cast<AEGP_LayerH>(scene.find(name));
  }

  const AEGP_LayerSuite13* layer13 = nullptr;
  const AEGP_LayerSuite11* layer11 = nullptr;
  const AEGP_CompSuite19* comp = nullptr;
  const AEGP_MathSuite1* math = nullptr;
  const AEGP_TextLayerSuite1* text = nullptr;
  const PF_PathDataSuite1* path = nullptr;
  std::vector<std::pair<const char*, A_long>> acquired;
};

// T starts at composition second 1, so its layer time 1 s is composition time 2 s. Its position
// keys lie at layer times 0 and 2, which puts it halfway there, at (200, 200).
const char* kScene = R"({"composition": {"fps": 25, "motion_blur": true}, "layers": [
    {"name": "T", "type": "text", "text": "Hi", "size": 64, "position": {"keys": [[0, [100, 200]], [2, [300, 200]]]},
     "rotation": 30, "scale": [50, 200], "parent": "Rig", "motion_blur": true, "in_point": 1, "effect": {}},
    {"name": "Rig", "type": "null", "position": [10, 20], "rotation": 45},
    {"name": "Plate", "type": "solid", "size": [40, 30]}]})";

TEST_F(LayerSuites, TypesFlagsAndComposition) {
  pvh::Scene scene = scenetest::sceneFrom(kScene);
  // A start value that is none of the expected types, so a call that reports success without
  // writing is caught.
  AEGP_ObjectType type = -5;
  ASSERT_EQ(layer11->AEGP_GetLayerObjectType(handle(scene, "T"), &type), A_Err_NONE);
  EXPECT_EQ(type, AEGP_ObjectType_TEXT);
  ASSERT_EQ(layer13->AEGP_GetLayerObjectType(handle(scene, "Plate"), &type), A_Err_NONE);
  EXPECT_EQ(type, AEGP_ObjectType_AV);
  // A null layer has no type of its own here and reports as AV, just like the solid.
  ASSERT_EQ(layer13->AEGP_GetLayerObjectType(handle(scene, "Rig"), &type), A_Err_NONE);
  EXPECT_EQ(type, AEGP_ObjectType_AV);

  AEGP_LayerFlags flags = 0;
  ASSERT_EQ(layer13->AEGP_GetLayerFlags(handle(scene, "T"), &flags), A_Err_NONE);
  EXPECT_TRUE(flags & AEGP_LayerFlag_MOTION_BLUR);
  ASSERT_EQ(layer13->AEGP_GetLayerFlags(handle(scene, "Plate"), &flags), A_Err_NONE);
  EXPECT_FALSE(flags & AEGP_LayerFlag_MOTION_BLUR);

  AEGP_CompH compH = nullptr;
  ASSERT_EQ(layer13->AEGP_GetLayerParentComp(handle(scene, "T"), &compH), A_Err_NONE);
  // The composition handle is likewise the address of the scene's own composition object, not of a
  // copy.
  EXPECT_EQ(reinterpret_cast<pvh::Composition*>(compH), &scene.composition);
  AEGP_CompFlags cflags = 0;
  ASSERT_EQ(comp->AEGP_GetCompFlags(compH, &cflags), A_Err_NONE);
  EXPECT_EQ(cflags & AEGP_CompFlag_ENABLE_MOTION_BLUR, AEGP_CompFlag_ENABLE_MOTION_BLUR);
  // A null layer handle is answered with an error code.
  EXPECT_EQ(layer13->AEGP_GetLayerFlags(nullptr, &flags), A_Err_PARAMETER);
}

TEST_F(LayerSuites, TimesTransformAndDecomposition) {
  pvh::Scene scene = scenetest::sceneFrom(kScene);
  const A_Time layerTime{2500, 2500};  // one second of layer time
  A_Time compTime{};
  ASSERT_EQ(layer13->AEGP_ConvertLayerToCompTime(handle(scene, "T"), &layerTime, &compTime), A_Err_NONE);
  // (1 s + 1 s in point) × 2500 = 5000. The result keeps the time scale of the input rather than
  // changing to the 25 fps of the composition.
  EXPECT_EQ(compTime.value, 5000);  // in point 1 s
  EXPECT_EQ(compTime.scale, 2500u);

  A_Matrix4 xform{};
  ASSERT_EQ(layer13->AEGP_GetLayerToWorldXform(handle(scene, "T"), &compTime, &xform), A_Err_NONE);
  // The transform is asked for in composition time: 5000 / 2500 = 2.0 s.
  const A_Matrix4 expected = pvh::layerToWorld(*scene.find("T"), 2.0);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_DOUBLE_EQ(xform.mat[i][j], expected.mat[i][j]);

  A_FloatPoint3 pos, scale, shear, rot;
  ASSERT_EQ(math->AEGP_MatrixDecompose4(&xform, &pos, &scale, &shear, &rot), A_Err_NONE);
  // Own position at layer time 1 s is (200, 200), turned by the rig's 45 degrees and moved.
  const double r = 45 * M_PI / 180;
  EXPECT_NEAR(pos.x, 10 + 200 * std::cos(r) - 200 * std::sin(r), 1e-9);
  EXPECT_NEAR(pos.y, 20 + 200 * std::sin(r) + 200 * std::cos(r), 1e-9);
  // The turns add up along the parent chain, 30 + 45 = 75 degrees, and come back in radians.
  EXPECT_NEAR(rot.z, 75 * M_PI / 180, 1e-9);
  // Rig has no scale, so T's 50 and 200 percent pass through, here as the factors 0.5 and 2.0; the
  // stream further down gives percent.
  EXPECT_NEAR(scale.x, 0.5, 1e-9);
  EXPECT_NEAR(scale.y, 2.0, 1e-9);

  AEGP_StreamVal2 v{};
  AEGP_StreamType kind = 0;
  // The time is marked as layer time, so the same one-second value is passed without adding the in
  // point. The last argument may be null, as the rotation and scale calls below do.
  ASSERT_EQ(pvh::getLayerStreamValue(handle(scene, "T"), AEGP_LayerStream_POSITION, AEGP_LTimeMode_LayerTime,
                                     &layerTime, FALSE, &v, &kind),
            A_Err_NONE);
  EXPECT_DOUBLE_EQ(v.two_d.x, 200);  // own value, no parent
  EXPECT_DOUBLE_EQ(v.two_d.y, 200);
  ASSERT_EQ(pvh::getLayerStreamValue(handle(scene, "T"), AEGP_LayerStream_ROTATION, AEGP_LTimeMode_LayerTime,
                                     &layerTime, FALSE, &v, nullptr),
            A_Err_NONE);
  EXPECT_DOUBLE_EQ(v.one_d, 30);
  ASSERT_EQ(pvh::getLayerStreamValue(handle(scene, "T"), AEGP_LayerStream_SCALE, AEGP_LTimeMode_LayerTime,
                                     &layerTime, FALSE, &v, nullptr),
            A_Err_NONE);
  EXPECT_DOUBLE_EQ(v.two_d.x, 50);  // percent
  EXPECT_DOUBLE_EQ(v.two_d.y, 200);
  // A stream number that is not supported gives an error instead of some default value.
  EXPECT_EQ(pvh::getLayerStreamValue(handle(scene, "T"), 99, AEGP_LTimeMode_LayerTime, &layerTime, FALSE, &v,
                                     nullptr),
            A_Err_PARAMETER);
}

TEST_F(LayerSuites, OutlinesMatchTheLaidOutText) {
  pvh::Scene scene = scenetest::sceneFrom(kScene);
  // One second of layer time, which matches composition time 2.0 in the reference call below.
  const A_Time layerTime{25, 25};
  AEGP_TextOutlinesH outlines = nullptr;
  ASSERT_EQ(text->AEGP_GetNewTextOutlines(handle(scene, "T"), &layerTime, &outlines), A_Err_NONE);
  EXPECT_EQ(pvh::core().ledger.count(pvh::Held::TextOutlines), 1);
  const auto want = pvh::textOutlines(*scene.find("T"), 2.0);
  A_long n = 0;
  ASSERT_EQ(text->AEGP_GetNumTextOutlines(outlines, &n), A_Err_NONE);
  // Fatal on purpose: the loop indexes want with the same counter.
  ASSERT_EQ(n, static_cast<A_long>(want.size()));
  ASSERT_EQ(n, 3);  // H, and the stem and dot of i
  for (A_long i = 0; i < n; ++i) {
    PF_PathOutlinePtr p = nullptr;
    ASSERT_EQ(text->AEGP_GetIndexedTextOutline(outlines, i, &p), A_Err_NONE);
    A_long segments = 0;
    // Starts as TRUE so that the closed result must really have been written.
    PF_Boolean open = TRUE;
    ASSERT_EQ(path->PF_PathNumSegments(nullptr, p, &segments), PF_Err_NONE);
    ASSERT_EQ(path->PF_PathIsOpen(nullptr, p, &open), PF_Err_NONE);
    EXPECT_FALSE(open);
    // A closed path has as many segments as vertices, because the last segment runs back to the
    // first vertex.
    ASSERT_EQ(segments, static_cast<A_long>(want[i].vertices.size()));
    for (A_long j = 0; j < segments; ++j) {
      PF_PathVertex v{};
      ASSERT_EQ(path->PF_PathVertexInfo(nullptr, p, j, &v), PF_Err_NONE);
      EXPECT_DOUBLE_EQ(v.x, want[i].vertices[j].x);
      EXPECT_DOUBLE_EQ(v.tan_out_y, want[i].vertices[j].tan_out_y);
    }
    PF_PathVertex v{};
    // Vertex indexes run from 0 to segments - 1; the first vertex is not repeated at the end.
    EXPECT_EQ(path->PF_PathVertexInfo(nullptr, p, segments, &v), PF_Err_BAD_CALLBACK_PARAM);
  }
  PF_PathOutlinePtr p = nullptr;
  EXPECT_EQ(text->AEGP_GetIndexedTextOutline(outlines, n, &p), A_Err_PARAMETER);
  // Fetches a valid path before disposal, so that its pointer can be tried again afterwards.
  ASSERT_EQ(text->AEGP_GetIndexedTextOutline(outlines, 0, &p), A_Err_NONE);
  ASSERT_EQ(text->AEGP_DisposeTextOutlines(outlines), A_Err_NONE);
  // A disposed handle and its paths are refused, and disposing twice releases nothing twice.
  A_long segments = 0;
  EXPECT_EQ(text->AEGP_GetNumTextOutlines(outlines, &n), A_Err_PARAMETER);
  EXPECT_EQ(path->PF_PathNumSegments(nullptr, p, &segments), PF_Err_BAD_CALLBACK_PARAM);
  EXPECT_EQ(text->AEGP_DisposeTextOutlines(outlines), A_Err_PARAMETER);
}

// Blank text still succeeds and yields a real handle with zero outlines, which has to be disposed
// like a filled one. A solid layer is refused outright, so there is nothing to dispose after the
// last call.
TEST_F(LayerSuites, BlankTextHasNoOutlinesAndOtherLayersNone) {
  pvh::Scene scene = scenetest::textScene(R"("text": "  ")", R"(, {"name": "S", "type": "solid"})");
  const A_Time t{0, 30};
  AEGP_TextOutlinesH outlines = nullptr;
  ASSERT_EQ(text->AEGP_GetNewTextOutlines(handle(scene, "T"), &t, &outlines), A_Err_NONE);
  A_long n = -1;
  ASSERT_EQ(text->AEGP_GetNumTextOutlines(outlines, &n), A_Err_NONE);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(text->AEGP_DisposeTextOutlines(outlines), A_Err_NONE);
  EXPECT_EQ(text->AEGP_GetNewTextOutlines(handle(scene, "S"), &t, &outlines), A_Err_PARAMETER);
}

TEST_F(LayerSuites, InjectedFaults) {
  pvh::Scene scene = scenetest::textScene(R"("text": "x")");
  const A_Time t{0, 30};
  AEGP_TextOutlinesH outlines = nullptr;
  // The count is reset right before arming because the 1 is meant for the very next call. The same
  // is done again below, where creating the outlines came in between.
  pvh::core().faults.resetCount();
  pvh::core().faults.arm({1, pvh::FaultKind::Allocation, 0});
  EXPECT_NE(text->AEGP_GetNewTextOutlines(handle(scene, "T"), &t, &outlines), A_Err_NONE);
  // A failed creation must leave no entry behind, since the caller has no handle to dispose.
  EXPECT_EQ(pvh::core().ledger.count(pvh::Held::TextOutlines), 0);
  // Disarmed so that the creation below, which the dispose check depends on, can succeed.
  pvh::core().faults.disarm();

  ASSERT_EQ(text->AEGP_GetNewTextOutlines(handle(scene, "T"), &t, &outlines), A_Err_NONE);
  pvh::core().faults.resetCount();
  pvh::core().faults.arm({1, pvh::FaultKind::ErrorCode, 77});
  // The failure is reported, yet the handle is gone: nothing can stay held.
  EXPECT_EQ(text->AEGP_DisposeTextOutlines(outlines), 77);
  EXPECT_EQ(pvh::core().ledger.count(pvh::Held::TextOutlines), 0);
}

}  // namespace
