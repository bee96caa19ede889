// Shared pieces of the geometry tests: a host maths suite backed by the standard library,
// a cairo context over a small image surface, and path capture and comparison.
#pragma once
#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "AE_Effect.h"
#include "AE_Suites.h"
#include "coords.h"
#include "core.h"
#include "myParams.h"

namespace {

inline std::vector<char>& geometryTrigLog() {
  static std::vector<char> log;
  return log;
}

inline A_FpLong geometrySin(A_FpLong x) {
  geometryTrigLog().push_back('s');
  return std::sin(x);
}

inline A_FpLong geometryCos(A_FpLong x) {
  geometryTrigLog().push_back('c');
  return std::cos(x);
}

inline PF_ANSICallbacksSuite1& geometryAnsiSuite() {
  static PF_ANSICallbacksSuite1 table = [] {
    PF_ANSICallbacksSuite1 t{};
    t.sin = geometrySin;
    t.cos = geometryCos;
    return t;
  }();
  return table;
}

// Registers the maths suite for the test, checks that every suite was given back, and puts
// the registry entry of the other tests back afterwards.
class geometryHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = pvh::core().suites.find(kPFANSISuite, kPFANSISuiteVersion1);
    pvh::core().suites.add(kPFANSISuite, kPFANSISuiteVersion1, &geometryAnsiSuite());
    pvh::core().faults.disarm();
    misuseBefore_ = pvh::core().ledger.misuse().size();
    ASSERT_TRUE(pvh::core().ledger.empty()) << pvh::core().ledger.describe();
    geometryTrigLog().clear();
    in_data = PF_InData{};
    in_data.pica_basicP = pvh::broker();
  }

  void TearDown() override {
    EXPECT_TRUE(pvh::core().ledger.empty()) << pvh::core().ledger.describe();
    EXPECT_EQ(pvh::core().ledger.misuse().size(), misuseBefore_);
    pvh::core().suites.add(kPFANSISuite, kPFANSISuiteVersion1, saved_);
  }

  static void refuseAnsiSuite() { pvh::core().suites.add(kPFANSISuite, kPFANSISuiteVersion1, nullptr); }

  PF_InData in_data{};

 private:
  const void* saved_ = nullptr;
  size_t misuseBefore_ = 0;
};

struct pathStep {
  cairo_path_data_type_t type;
  std::vector<A_FloatPoint> points;
};
using pathSteps = std::vector<pathStep>;

// The path that build leaves in a fresh context over a small surface, as cairo reports it.
// Expected paths go through the same cairo calls, so cairo's own normalisation (dropped
// degenerate segments, the closing line) applies to both sides alike.
inline pathSteps pathOf(const std::function<void(cairo_t*)>& build) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 8, 8);
  cairo_t* cr = cairo_create(surface);
  build(cr);
  cairo_path_t* path = cairo_copy_path(cr);
  pathSteps steps;
  for (int i = 0; i < path->num_data; i += path->data[i].header.length) {
    const cairo_path_data_t* d = &path->data[i];
    pathStep step{d->header.type, {}};
    for (int k = 1; k < d->header.length; ++k) step.points.push_back(A_FloatPoint{d[k].point.x, d[k].point.y});
    steps.push_back(step);
  }
  cairo_path_destroy(path);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  return steps;
}

inline std::string describePath(const pathSteps& steps) {
  static const char* names[] = {"M", "L", "C", "Z"};
  std::string text;
  char buf[48];
  for (const pathStep& s : steps) {
    text += names[s.type];
    for (const A_FloatPoint& p : s.points) {
      std::snprintf(buf, sizeof buf, " %.3f,%.3f", p.x, p.y);
      text += buf;
    }
    text += "\n";
  }
  return text;
}

// cairo keeps path points in 24.8 fixed point.
inline bool samePath(const pathSteps& a, const pathSteps& b, double tolerance = 1.0 / 128) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].type != b[i].type || a[i].points.size() != b[i].points.size()) return false;
    for (size_t k = 0; k < a[i].points.size(); ++k) {
      if (std::fabs(a[i].points[k].x - b[i].points[k].x) > tolerance) return false;
      if (std::fabs(a[i].points[k].y - b[i].points[k].y) > tolerance) return false;
    }
  }
  return true;
}

#define EXPECT_SAME_PATH(actual, expected)                                                          \
  do {                                                                                              \
    const pathSteps actualSteps_ = (actual);                                                        \
    const pathSteps expectedSteps_ = (expected);                                                    \
    EXPECT_TRUE(samePath(actualSteps_, expectedSteps_)) << "actual:\n"                              \
                                                        << describePath(actualSteps_) << "expected:\n" \
                                                        << describePath(expectedSteps_);            \
  } while (0)

inline void moveTo(cairo_t* cr, A_FloatPoint p) { cairo_move_to(cr, p.x, p.y); }
inline void lineTo(cairo_t* cr, A_FloatPoint p) { cairo_line_to(cr, p.x, p.y); }
inline void curveTo(cairo_t* cr, A_FloatPoint a, A_FloatPoint b, A_FloatPoint c) {
  cairo_curve_to(cr, a.x, a.y, b.x, b.y, c.x, c.y);
}

// Alpha (0-255) of the pixel at (x, y) of an ARGB32 surface.
inline int alphaAt(cairo_surface_t* surface, int x, int y) {
  cairo_surface_flush(surface);
  const unsigned char* row = cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface);
  const uint32_t pixel = reinterpret_cast<const uint32_t*>(row)[x];
  return static_cast<int>(pixel >> 24);
}

// Geometry of a box pass: w x h with the given shorter and longer side.
inline coords boxGeometry(double w, double h) {
  coords g{};
  g.w = w;
  g.h = h;
  g.minSide = std::min(w, h);
  g.maxSide = std::max(w, h);
  return g;
}

inline myParams boxParams(double cornerFactor, double halfStroke) {
  myParams p{};
  p.mode = 1;
  p.roundness = cornerFactor;
  p.cornerTR = p.cornerBR = p.cornerBL = p.cornerTL = cornerFactor;
  p.halfStrokeWidth = halfStroke;
  p.strokeWidth = 2 * halfStroke;
  for (bool& on : p.sidesOn) on = true;
  return p;
}

}  // namespace
