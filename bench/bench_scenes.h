// Scenes for the benchmark, built in code so the figures do not depend on example files.
#pragma once
#include <nlohmann/json.hpp>

namespace pv2bench {

// The demo title on a frame of the given height (1080 or 2160), 16:9.
nlohmann::json titleScene(int height, bool border, bool motionBlur);

// A one-glyph text layer whose box is grown by expansions to about boxW x boxH pixels.
nlohmann::json boxScene(int frameHeight, int boxW, int boxH);

}  // namespace pv2bench
