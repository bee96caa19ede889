// Whole frames through the simulated host: a scene from inline JSON, opened in a host that
// loads the built plug-in, rendered with renderFrame; the ledger must be empty afterwards.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "core.h"
#include "host.h"
#include "render.h"
#include "scene.h"

class RenderTest : public ::testing::Test {
 public:
  void SetUp() override {
    pvh::core().faults.disarm();
    pvh::core().ledger.clear();
  }
  void TearDown() override { EXPECT_TRUE(pvh::core().ledger.empty()) << pvh::core().ledger.describe(); }

  // A composition of the given size on a transparent background holding the layers.
  static nlohmann::json comp(int width, int height, nlohmann::json layers) {
    // A one-layer brace list is the layer itself for some compilers: make it an array.
    if (layers.is_object()) layers = nlohmann::json::array({std::move(layers)});
    return {{"composition", {{"width", width}, {"height", height}, {"fps", 24}, {"duration", 1.0},
                             {"background", {0, 0, 0, 0}}}},
            {"layers", std::move(layers)}};
  }

  // A text layer "HI" (straight strokes only, so its box is the box of its outline points).
  static nlohmann::json textLayer(nlohmann::json effect, const char* name = "Text") {
    nlohmann::json l = {{"name", name},      {"type", "text"},         {"text", "HI"},
                        {"size", 100},       {"color", {255, 255, 255}}, {"font", "DejaVuSans-Bold.ttf"},
                        {"position", {60, 130}}};
    if (!effect.is_null()) l["effect"] = std::move(effect);
    return l;
  }

  // Opens the scene in a new host. Unless frames render side by side (the ledger is shared),
  // every command must leave the ledger empty.
  void open(const nlohmann::json& doc, pvh::HostOptions options = pvh::HostOptions(), bool checkEachCommand = true) {
    host = std::make_unique<pvh::Host>(options);
    if (checkEachCommand)
      host->afterCommand = [](PF_Cmd cmd, PF_Err) {
        EXPECT_TRUE(pvh::core().ledger.empty()) << "after command " << cmd << ":\n" << pvh::core().ledger.describe();
      };
    host->openScene(pvh::parseScene(doc, PV2_SOURCE_DIR "/examples"));
  }

  pvh::Frame render(double seconds = 0, int bpc = 8, int downsample = 1, PF_Err* err = nullptr,
                    std::string* message = nullptr) {
    pvh::FrameRequest request;
    request.compSeconds = seconds;
    request.bpc = bpc;
    request.downsample = downsample;
    pvh::Frame frame;
    std::string said;
    const PF_Err e = pvh::renderFrame(*host, request, frame, &said);
    if (err) {
      *err = e;
    } else {
      EXPECT_EQ(e, PF_Err_NONE) << said;
    }
    if (message) *message = said;
    return frame;
  }

  std::unique_ptr<pvh::Host> host;
};

// Counts the pixels for which the predicate holds.
inline long countPixels(const pvh::Frame& f, const std::function<bool(int, int, const pvh::Rgba&)>& test) {
  long n = 0;
  for (int y = 0; y < f.height; ++y)
    for (int x = 0; x < f.width; ++x) n += test(x, y, pvh::framePixel(f, x, y)) ? 1 : 0;
  return n;
}

inline bool near(const pvh::Rgba& a, const pvh::Rgba& b, double tol) {
  return std::fabs(a.r - b.r) <= tol && std::fabs(a.g - b.g) <= tol && std::fabs(a.b - b.b) <= tol &&
         std::fabs(a.a - b.a) <= tol;
}
