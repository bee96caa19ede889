// The render protocol: one composition frame through the effect's smart pre-render and smart
// render, layers composited bottom-up (the last layer of the list first) over the background.
//
// Effects on text layers render in composition space: the layer's pixels, its outlines and
// the output world share composition coordinates (scaled by the downsample factor). The
// output world is the whole (downsampled) composition frame with origin 0, so with
// RETURNS_EXTRA_PIXELS the effect may draw anywhere in the frame, beyond the layer's pixels.
// The output is composited over the layers below as it comes. Solids are drawn by the host;
// null layers draw nothing; a text layer without the effect shows its own pixels.
#pragma once
#include <string>
#include <vector>

#include "AE_Effect.h"
#include "world.h"

namespace pvh {

class Host;

struct FrameRequest {
  double compSeconds = 0;
  int bpc = 8;         // 8, 16 (refused by the effect) or 32
  int downsample = 1;  // 1 full, 2 half, 3 third, 4 quarter
};

// What the effect of one layer answered while the frame was rendered.
struct EffectResult {
  std::string layer;
  PF_Err preRenderErr = PF_Err_NONE, renderErr = PF_Err_NONE;
  PF_LRect resultRect{}, maxResultRect{};  // as the pre-render left them
  PF_RenderOutputFlags flags = 0;
  std::string message;  // return_msg, when set
};

// A finished frame: width x height pixels, rows without padding, in the host's pixel order
// (alpha, red, green, blue), straight colour. 8-bit frames fill pixels8 (white 255), 16-bit
// frames pixels16 (white 32768), float frames pixelsF (white 1.0).
struct Frame {
  int width = 0, height = 0;
  PF_PixelFormat format = PF_PixelFormat_ARGB32;
  std::vector<unsigned char> pixels8;
  std::vector<unsigned short> pixels16;
  std::vector<float> pixelsF;
  std::vector<EffectResult> effects;  // bottom layer first
};

// Allocates a frame's pixels, cleared.
void allocateFrame(Frame& frame, int width, int height, PF_PixelFormat format);
// A world record over the frame's own pixels (rowbytes = width x pixel size; not to be freed).
PF_EffectWorld frameWorld(Frame& frame);
// A frame holding a copy of the world's pixels.
Frame frameFromWorld(const PF_EffectWorld& world);
// Straight r, g, b, a in 0..1 of one pixel.
Rgba framePixel(const Frame& frame, int x, int y);

PF_PixelFormat formatForBpc(int bpc);

// Renders one frame. Thread-safe: several frames may render at once, each with its own state.
// Returns the first error a command reported (the frame holds what was drawn so far); message
// receives the effect's return_msg when it set one. A frame of the right size and depth is
// reused without a new allocation; its effects list is replaced.
PF_Err renderFrame(Host& host, const FrameRequest& request, Frame& out, std::string* message);

// One drawing pass of the effect straight through its MainFunc onto a cleared frame of the
// composition's size, for the first text layer with the effect (or the layer named). Defined
// with the draw command: it needs the effect's code linked in.
struct DrawRequest {
  double compSeconds = 0;
  int bpc = 8;
  unsigned char pass = 0;  // 0 fill, 1 border
  std::string layerName;   // empty: the first text layer with the effect
};
PF_Err drawPass(Host& host, const DrawRequest& request, Frame& out, std::string* message);

}  // namespace pvh
