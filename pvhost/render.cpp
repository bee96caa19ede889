/*
 * Renders one composition frame by drawing its layers from the bottom up over the background. A
 * layer with an effect instance goes through two commands: pre-render, where the plug-in asks for
 * its input and gets bounds back, then smart render, where it fetches those pixels and an output
 * world to draw in. The callbacks find their state through a thread-local pointer, set for the
 * length of one layer's render. Solids and text without an effect are drawn straight into the
 * frame. Worlds over a frame borrow its pixel vectors, while worlds made for a layer own theirs.
 */
#include "render.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

#include "AE_Suites.h"
#include "core.h"
#include "host.h"
#include "imaging.h"
#include "scene.h"
#include "text.h"
#include "transform.h"

namespace pvh {

// Sizes the vector of the chosen depth and empties the other two: 4 x 2 pixels give 32 channel
// values. A negative side counts as 0 for the allocation.
void allocateFrame(Frame& frame, int width, int height, PF_PixelFormat format) {
  frame.width = width;
  frame.height = height;
  frame.format = format;
  const size_t n = static_cast<size_t>(width > 0 ? width : 0) * static_cast<size_t>(height > 0 ? height : 0) * 4;
  frame.pixels8.assign(format == PF_PixelFormat_ARGB32 ? n : 0, 0);
  frame.pixels16.assign(format == PF_PixelFormat_ARGB64 ? n : 0, 0);
  frame.pixelsF.assign(format == PF_PixelFormat_ARGB128 ? n : 0, 0.0f);
}

// The world points into the frame's vector, so it goes stale once the frame is reallocated or
// destroyed.
PF_EffectWorld frameWorld(Frame& frame) {
  PF_EffectWorld w{};
  w.width = frame.width;
  w.height = frame.height;
  w.rowbytes = frame.width * pixelBytes(frame.format);
  w.reserved1 = frame.format;
  w.extent_hint = {0, 0, frame.width, frame.height};
  w.pix_aspect_ratio = {1, 1};
  switch (frame.format) {
    case PF_PixelFormat_ARGB32: w.data = frame.pixels8.data(); break;
    case PF_PixelFormat_ARGB64: w.data = frame.pixels16.data(); break;
    default: w.data = frame.pixelsF.data(); break;
  }
  return w;
}

Frame frameFromWorld(const PF_EffectWorld& world) {
  Frame f;
  const PF_PixelFormat format = worldFormat(world);
  allocateFrame(f, world.width, world.height, format);
  PF_EffectWorld out = frameWorld(f);
  const size_t bytes = static_cast<size_t>(world.width) * pixelBytes(format);
  for (int y = 0; y < world.height; ++y) std::memcpy(rowAddress(out, y), rowAddress(world, y), bytes);
  return f;
}

Rgba framePixel(const Frame& frame, int x, int y) { return readPixel(frameWorld(const_cast<Frame&>(frame)), x, y); }

PF_PixelFormat formatForBpc(int bpc) {
  switch (bpc) {
    case 8: return PF_PixelFormat_ARGB32;
    case 16: return PF_PixelFormat_ARGB64;
    case 32: return PF_PixelFormat_ARGB128;
    default: return PF_PixelFormat_INVALID;
  }
}

namespace {

// A host world freed with its owner.
struct HostWorld {
  PF_EffectWorld world{};
  HostWorld() = default;
  HostWorld(const HostWorld&) = delete;
  HostWorld& operator=(const HostWorld&) = delete;
  ~HostWorld() { reset(); }
  bool make(int w, int h, PF_PixelFormat f) {
    reset();
    world = allocateWorld(w, h, f, true);
    return world.data != nullptr;
  }
  void reset() {
    if (world.data) {
      forgetContentBounds(world);
      freeWorld(world);
    }
  }
};

// The 2D part of a layer's matrix, then the downsample, as a source-to-frame matrix.
PF_FloatMatrix frameMatrix(const A_Matrix4& m, double scale) {
  // Points are row vectors, so the translation sits in the last row, and it is scaled along with
  // the axes. With scale 0.5 and a pure move by (100, 60), source point (10, 0) lands at (55, 30).
  PF_FloatMatrix f{{{m.mat[0][0] * scale, m.mat[0][1] * scale, 0},
                    {m.mat[1][0] * scale, m.mat[1][1] * scale, 0},
                    {m.mat[3][0] * scale, m.mat[3][1] * scale, 1}}};
  return f;
}

// Everything one layer's smart render shares with the host callbacks. One per render on the
// rendering thread: the plug-in calls back on the thread that sent the command.
struct LayerRender {
  Layer* layer = nullptr;
  double compSeconds = 0;
  TimeContext time;
  int downsample = 1;
  int width = 0, height = 0;
  PF_PixelFormat format = PF_PixelFormat_ARGB32;
  std::map<A_long, double> checkouts;  // checkout id -> composition seconds of the request
  // Made on first checkout and freed at checkin or when the render ends; the plug-in holds a
  // pointer to the world inside.
  std::map<A_long, std::unique_ptr<HostWorld>> layerPixels;
  HostWorld output;
  bool outputMade = false;
  PF_PreRenderOutput preRender{};
};

// Null outside renderEffect, which the callbacks answer with an error. Being per thread, it lets
// frames render at the same time without sharing state.
thread_local LayerRender* current = nullptr;

PF_LRect textBounds(const Layer& layer, double seconds, double scale, int width, int height) {
  double minX = HUGE_VAL, minY = HUGE_VAL, maxX = -HUGE_VAL, maxY = -HUGE_VAL;
  for (const TextContour& c : textOutlines(layer, seconds)) {
    for (const PF_PathVertex& v : c.vertices) {
      // A Bezier curve lies within the hull of its control points, so boxing each vertex and both
      // tangent handles (stored as offsets) covers the whole outline, though the box may be larger
      // than the shape.
      const double xs[3] = {v.x, v.x + v.tan_in_x, v.x + v.tan_out_x};
      const double ys[3] = {v.y, v.y + v.tan_in_y, v.y + v.tan_out_y};
      for (int i = 0; i < 3; ++i) {
        minX = std::min(minX, xs[i]), maxX = std::max(maxX, xs[i]);
        minY = std::min(minY, ys[i]), maxY = std::max(maxY, ys[i]);
      }
    }
  }
  if (!(minX <= maxX)) return {0, 0, 0, 0};
  auto clampTo = [](double v, int hi) { return static_cast<A_long>(std::max(0.0, std::min<double>(hi, v))); };
  // Rounded outward, widened by two pixels and clamped to the frame. At scale 0.5, x from 10.4 to
  // 100.4 becomes 5.2 to 50.2, then 3 to 53.
  return {clampTo(std::floor(minX * scale) - 2, width), clampTo(std::floor(minY * scale) - 2, height),
          clampTo(std::ceil(maxX * scale) + 2, width), clampTo(std::ceil(maxY * scale) + 2, height)};
}

// Draws a solid layer into the world (composition space, downsampled).
void drawSolid(const Layer& layer, double seconds, double scale, PF_EffectWorld& onto) {
  const int w = static_cast<int>(std::lround(layer.solidSize[0])), h = static_cast<int>(std::lround(layer.solidSize[1]));
  HostWorld solid;
  if (!solid.make(w, h, worldFormat(onto))) return;
  const PF_Pixel color{255, static_cast<A_u_char>(std::lround(layer.solidColor[0])),
                       static_cast<A_u_char>(std::lround(layer.solidColor[1])),
                       static_cast<A_u_char>(std::lround(layer.solidColor[2]))};
  fillWorld(&color, nullptr, &solid.world);
  const PF_FloatMatrix m = frameMatrix(layerToWorld(layer, seconds), scale);
  PF_CompositeMode over{PF_Xfer_IN_FRONT, 0, 255, FALSE, 0};
  transformWorld(PF_Quality_HI, PF_MF_Alpha_STRAIGHT, PF_Field_FRAME, &solid.world, &over, nullptr, &m, 1, TRUE,
                 nullptr, &onto);
}

// The layer's own pixels in composition space at the given time, in the render's depth.
PF_Err makeLayerPixels(LayerRender& r, double seconds, HostWorld& into) {
  if (!into.make(r.width, r.height, r.format)) return PF_Err_OUT_OF_MEMORY;
  const double scale = 1.0 / r.downsample;
  if (r.layer->type == Layer::Text) {
    rasterizeText(*r.layer, seconds, scale, into.world);
    // The same rectangle checkoutLayer reported for this time, now tied to the world itself.
    setContentBounds(into.world, textBounds(*r.layer, seconds, scale, r.width, r.height));
  } else if (r.layer->type == Layer::Solid) {
    drawSolid(*r.layer, seconds, scale, into.world);
  }
  return PF_Err_NONE;
}

// Runs during pre-render and draws nothing: it records the requested time under the checkout id
// and answers with bounds. Only index 0, the layer itself, is accepted.
PF_Err checkoutLayer(PF_ProgPtr, PF_ParamIndex index, A_long checkoutId, const PF_RenderRequest* request,
                     A_long whatTime, A_long, A_u_long timeScale, PF_CheckoutResult* result) {
  if (PF_Err err = enter("checkout_layer")) return err;
  LayerRender* r = current;
  if (!r || index != 0 || !request || !result || timeScale == 0) return PF_Err_BAD_CALLBACK_PARAM;
  // The request's time relative to the frame's own, in seconds.
  const double seconds =
      r->compSeconds + (static_cast<double>(whatTime) - r->time.currentTime) / static_cast<double>(timeScale);
  // Kept for checkoutLayerPixels, which takes only the id. For a frame at 2 s with currentTime 48,
  // whatTime 60 and timeScale 24 give 2.5 s. A repeated id replaces the earlier time.
  r->checkouts[checkoutId] = seconds;
  PF_LRect bounds{0, 0, r->width, r->height};
  if (r->layer->type == Layer::Text) bounds = textBounds(*r->layer, seconds, 1.0 / r->downsample, r->width, r->height);
  PF_LRect inside{std::max(bounds.left, request->rect.left), std::max(bounds.top, request->rect.top),
                  std::min(bounds.right, request->rect.right), std::min(bounds.bottom, request->rect.bottom)};
  // Rectangles that do not meet give crossed edges, such as left 60 and right 50; they become a
  // plain empty one.
  if (inside.left >= inside.right || inside.top >= inside.bottom) inside = {0, 0, 0, 0};
  *result = PF_CheckoutResult{};
  result->result_rect = inside;
  result->max_result_rect = bounds;
  result->par = {1, 1};
  result->ref_width = r->width;
  result->ref_height = r->height;
  return PF_Err_NONE;
}

PF_Err checkoutLayerPixels(PF_ProgPtr, A_long checkoutId, PF_EffectWorld** pixels) {
  if (PF_Err err = enter("checkout_layer_pixels", CallKind::Allocating)) return err;
  LayerRender* r = current;
  if (!r || !pixels) return PF_Err_BAD_CALLBACK_PARAM;
  auto asked = r->checkouts.find(checkoutId);
  if (asked == r->checkouts.end()) return PF_Err_BAD_CALLBACK_PARAM;  // not checked out at pre-render
  auto& slot = r->layerPixels[checkoutId];
  if (!slot) {
    slot = std::make_unique<HostWorld>();
    if (PF_Err err = makeLayerPixels(*r, asked->second, *slot)) {
      // Removes the empty slot, so a later call tries again instead of returning a world without
      // pixels.
      r->layerPixels.erase(checkoutId);
      return err;
    }
  }
  *pixels = &slot->world;
  return PF_Err_NONE;
}

// Frees the pixels, so the plug-in's pointer is dead afterwards. The recorded time stays: the id
// can be checked out again and is then drawn afresh. A second checkin in a row is an error.
PF_Err checkinLayerPixels(PF_ProgPtr, A_long checkoutId) {
  if (PF_Err err = enter("checkin_layer_pixels")) return err;
  LayerRender* r = current;
  if (!r || r->layerPixels.erase(checkoutId) == 0) return PF_Err_BAD_CALLBACK_PARAM;
  return PF_Err_NONE;
}

PF_Err checkoutOutput(PF_ProgPtr, PF_EffectWorld** output) {
  if (PF_Err err = enter("checkout_output", CallKind::Allocating)) return err;
  LayerRender* r = current;
  if (!r || !output) return PF_Err_BAD_CALLBACK_PARAM;
  if (!r->outputMade) {
    if (!r->output.make(r->width, r->height, r->format)) return PF_Err_OUT_OF_MEMORY;
    r->outputMade = true;
  }
  *output = &r->output.world;
  return PF_Err_NONE;
}

PF_PreRenderCallbacks preRenderCallbacks{checkoutLayer};
PF_SmartRenderCallbacks smartRenderCallbacks{checkoutLayerPixels, checkinLayerPixels, checkoutOutput};

std::string messageOf(const PF_OutData& out) {
  // Bounded by the array size, as the plug-in may fill it without a terminating zero.
  return std::string(out.return_msg, strnlen(out.return_msg, sizeof out.return_msg));
}

// Pre-render and smart render of one effect instance; the output is composited onto frame.
PF_Err renderEffect(Host& host, EffectInstance& instance, const FrameRequest& request, PF_EffectWorld& frame,
                    EffectResult& result) {
  LayerRender r;
  r.layer = instance.layer;
  r.compSeconds = request.compSeconds;
  r.downsample = request.downsample;
  r.width = frame.width;
  r.height = frame.height;
  r.format = worldFormat(frame);
  r.time = timeAt(*instance.layer->comp, *instance.layer, request.compSeconds);
  // A ratio: downsample 2 is 1/2 in both directions. Set before makeInData, which takes r.time.
  r.time.dsx = {1, static_cast<A_u_long>(request.downsample)};
  r.time.dsy = r.time.dsx;
  LayerRender* outer = current;
  current = &r;
  // r lives on this stack frame, so current must not keep pointing at it after any return; the
  // previous value comes back, null or an enclosing render.
  struct Restore {
    LayerRender* outer;
    ~Restore() { current = outer; }
  } restore{outer};

  PF_InData in = host.makeInData(instance, r.time);
  in.width = r.width;
  in.height = r.height;
  in.extent_hint = {0, 0, r.width, r.height};
  in.output_origin_x = in.output_origin_y = 0;

  PF_PreRenderInput preInput{};
  preInput.output_request.rect = {0, 0, r.width, r.height};
  preInput.output_request.field = PF_Field_FRAME;
  preInput.output_request.channel_mask = PF_ChannelMask_ARGB;
  preInput.bitdepth = static_cast<A_short>(request.bpc);
  PF_PreRenderExtra preExtra{&preInput, &r.preRender, &preRenderCallbacks};
  PF_OutData out{};
  PF_Err err = host.send(instance, PF_Cmd_SMART_PRE_RENDER, in, out, nullptr, &preExtra);
  result.layer = instance.layer->name;
  result.preRenderErr = err;
  result.resultRect = r.preRender.result_rect;
  result.maxResultRect = r.preRender.max_result_rect;
  result.flags = r.preRender.flags;
  if (!err) {
    PF_SmartRenderInput smartInput{};
    smartInput.output_request = preInput.output_request;
    smartInput.bitdepth = preInput.bitdepth;
    smartInput.pre_render_data = r.preRender.pre_render_data;
    PF_SmartRenderExtra smartExtra{&smartInput, &smartRenderCallbacks};
    // Cleared so that nothing from pre-render shows up in the render's answer; a pre-render
    // message therefore survives only when smart render is not run.
    out = PF_OutData{};
    err = host.send(instance, PF_Cmd_SMART_RENDER, in, out, nullptr, &smartExtra);
    result.renderErr = err;
  }
  if (out.return_msg[0]) result.message = messageOf(out);
  // The plug-in frees its own data with its own function, after smart render has used it and also
  // when a command failed.
  if (r.preRender.delete_pre_render_data_func && r.preRender.pre_render_data)
    r.preRender.delete_pre_render_data_func(r.preRender.pre_render_data);
  // Depends on the checkout, not on err: what a failing render drew still reaches the frame.
  if (r.outputMade) compositeOver(r.output.world, frame);
  return err;
}


// Channel values held by the frame's pixel vector of its own depth.
size_t pixelCount(const Frame& frame) {
  switch (frame.format) {
    case PF_PixelFormat_ARGB32: return frame.pixels8.size();
    case PF_PixelFormat_ARGB64: return frame.pixels16.size();
    default: return frame.pixelsF.size();
  }
}

PF_Pixel backgroundPixel(const Composition& comp) {
  // Clamped before rounding so the cast can't wrap: 300 gives 255, 127.5 gives 128.
  auto byte = [](double v) { return static_cast<A_u_char>(std::lround(std::max(0.0, std::min(255.0, v)))); };
  return PF_Pixel{byte(comp.background[3]), byte(comp.background[0]), byte(comp.background[1]),
                  byte(comp.background[2])};
}

bool transparentBackground(const Composition& comp) {
  const PF_Pixel bg = backgroundPixel(comp);
  // Colour counts too: alpha 0 with red 10 must be filled, as a cleared frame would differ.
  return bg.alpha == 0 && bg.red == 0 && bg.green == 0 && bg.blue == 0;
}

void fillBackground(const Composition& comp, PF_EffectWorld& frame) {
  const PF_Pixel bg = backgroundPixel(comp);
  fillWorld(&bg, nullptr, &frame);
}

}  // namespace

// Bad requests are refused before out is touched. After that a failing layer doesn't stop the
// loop: the layers above are still drawn and the first error is returned.
PF_Err renderFrame(Host& host, const FrameRequest& request, Frame& out, std::string* message) {
  const PF_PixelFormat format = formatForBpc(request.bpc);
  if (format == PF_PixelFormat_INVALID || request.downsample < 1 || !host.hasScene()) return PF_Err_BAD_CALLBACK_PARAM;
  const Composition& comp = host.scene().composition;
  const int d = request.downsample;
  // Rounds up so that a partial last pixel is kept: 1919 at downsample 2 gives 960.
  const int width = (comp.width + d - 1) / d, height = (comp.height + d - 1) / d;
  // A frame of the same size and depth is reused as it is: the background fill sets every
  // pixel. A newly allocated one is already clear, which a transparent background keeps.
  const bool reused = out.width == width && out.height == height && out.format == format &&
                      pixelCount(out) == static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
  if (!reused) allocateFrame(out, width, height, format);
  out.effects.clear();
  PF_EffectWorld frame = frameWorld(out);
  if (reused || !transparentBackground(comp)) fillBackground(comp, frame);

  PF_Err first = PF_Err_NONE;
  // The list's first layer is the top one: composite from the last upward.
  for (auto it = comp.layers.rbegin(); it != comp.layers.rend(); ++it) {
    Layer& layer = **it;
    if (layer.type == Layer::Null || request.compSeconds < layer.inPoint) continue;
    if (EffectInstance* instance = host.instance(layer.name)) {
      out.effects.emplace_back();
      EffectResult& result = out.effects.back();
      const PF_Err err = renderEffect(host, *instance, request, frame, result);
      // The bottommost message wins, and only if the caller's string came in empty, since it is
      // not cleared here.
      if (message && !result.message.empty() && message->empty()) *message = result.message;
      if (err && !first) first = err;
    } else if (layer.type == Layer::Solid) {
      drawSolid(layer, request.compSeconds, 1.0 / d, frame);
    } else {
      rasterizeText(layer, request.compSeconds, 1.0 / d, frame);  // drawn over what lies below
    }
  }
  return first;
}

}  // namespace pvh
