// Scenes for the benchmark, built in code so the figures do not depend on example files.
#pragma once
#include <nlohmann/json.hpp>

namespace pv2bench {

// The demo title (examples/demo.json: "Pelvane 2" in a rounded box with a border, over an
// opaque background) scaled from its 1280x720 composition to a 16:9 frame of the given height.
// With motion blur the title moves across a fifth of the frame per second.
nlohmann::json titleScene(int height, bool border, bool motionBlur);

// A one-glyph text layer whose box is grown by expansions to about boxW x boxH pixels, in the
// middle of a 16:9 frame of the given height.
nlohmann::json boxScene(int frameHeight, int boxW, int boxH);

}  // namespace pv2bench
