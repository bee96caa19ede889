/*
 * Draws one pass, fill or border, of a box or polygon and puts it onto the destination. MainFunc()
 * measures the geometry, sizes a cairo surface from it, sets the paint, draws, copies the surface
 * into a temporary host world and hands that to placeWorld() with the blend mode. The helpers
 * share the cairo context as their state: a path collects on it until a fill or stroke uses it up,
 * and the border depends on the paint set before it.
 */
#include "MainFunc.h"

#include <climits>
#include <cmath>
#include <vector>

#include "AEFX_SuiteScoper.h"
#include "AEGP_SuiteHandler.h"
#include "VH_EffectWorld.h"
#include "borderOutline.h"
#include "cairoContext.h"
#include "coords.h"
#include "measure.h"
#include "outlines.h"
#include "pixelCopy.h"
#include "placement.h"

namespace {

constexpr int kModeAuto = 1;
constexpr int kModeSquare = 2;
constexpr int kModePolygon = 3;

// One side of the surface: the box plus one stroke width (plus the polygon stroke), or 0 when
// that is not a usable size.
int surfaceSide(double boxSide, const myParams& params) {
  // NaN fails the >= test and gives 0, and the upper limit keeps the cast to int defined. A box
  // side of 100.2 with a stroke of 4 and no polygon stroke gives 105.
  const double side = std::ceil(boxSide + params.strokeWidth) + params.polyStroke;
  if (!(side >= 0.0) || side > static_cast<double>(INT_MAX)) return 0;
  return static_cast<int>(side);
}

A_u_char compositeOpacity(double opacity) {
  // The negated test also sends NaN to 0. Values in between are cut, not rounded: 127.9 gives 127.
  if (!(opacity > 0.0)) return 0;
  if (opacity >= 255.0) return 255;
  return static_cast<A_u_char>(opacity);
}

void appendPolygon(PF_InData* in_data, const coords& current, const myParams& params, cairo_t* cr) {
  std::vector<A_FloatPoint> vertices;
  std::vector<handleCoords> corners;
  calcPolygonHandles(in_data, current, params, vertices, corners);
  drawPolygonPath(cr, params, vertices, corners);
}

void setPaintSource(cairoContext& cc, const myParams& params, const coords& current) {
  if (!params.gradientOn) {
    const PF_PixelFloat& c = params.fillColor;
    cairo_set_source_rgba(cc.context, c.red, c.green, c.blue, c.alpha);
    return;
  }
  // Gradient points are fractions of the box plus one stroke width: a start x of 0.5 on a box 100
  // wide with stroke 10 lies at 55.
  const double wide = current.w + params.strokeWidth;
  const double high = current.h + params.strokeWidth;
  double x0 = params.gradientStartX * wide;
  double y0 = params.gradientStartY * high;
  if (params.gradientType == 1) {
    cc.pattern = cairo_pattern_create_linear(x0, y0, params.gradientEndX * wide, params.gradientEndY * high);
  } else {
    if (params.mode == kModePolygon) {
      x0 += params.halfPolyStroke;
      y0 += params.halfPolyStroke;
    }
    // Both circles share a centre, and the outer radius is smoothness, which MainFunc() has
    // already multiplied by current.maxSide.
    cc.pattern = cairo_pattern_create_radial(x0, y0, 0.0, x0, y0, params.smoothness);
  }
  // cairo_set_source() takes a reference of its own, so the one from the create call is still held
  // through cc.pattern.
  cc.ownsPattern = true;
  const PF_PixelFloat& s = params.gradientStartColor;
  const PF_PixelFloat& e = params.gradientEndColor;
  cairo_pattern_add_color_stop_rgba(cc.pattern, 0.0, s.red, s.green, s.blue, s.alpha);
  cairo_pattern_add_color_stop_rgba(cc.pattern, 1.0, e.red, e.green, e.blue, e.alpha);
  cairo_set_source(cc.context, cc.pattern);
}

void drawFill(PF_InData* in_data, const myParams& params, const coords& current, cairo_t* cr) {
  if (params.mode == kModePolygon) {
    appendPolygon(in_data, current, params, cr);
  } else {
    drawBoxPath(cr, calcBoxCoords(current, params), boxPathClosed);
  }
  cairo_fill(cr);
}

// Keeps what the border stroke left only under the dashes. The dash stroke is drawn into a
// group and applied with IN over the whole surface: stroking directly with IN misses the gaps
// on pixel-aligned sharp boxes in cairo 1.16.
void cutDashes(PF_InData* in_data, myParams& params, coords& current, cairo_t* cr) {
  const double dashes[2] = {params.dashLength, params.dashGap};
  // cairo's offset is how far into the pattern the stroke starts, so the minus sign moves the
  // dashes forward along the path: dash 10, gap 5 and offset 3 begin with 3 units of gap.
  cairo_set_dash(cr, dashes, 2, -params.dashOffset);
  cairo_push_group(cr);
  if (params.mode == kModeAuto || params.mode == kModeSquare) {
    // Boxes use this path and not the trimmed one from DrawLinesBorder(), so moving the trim
    // window does not shift the dashes; IN limits them to what was stroked.
    drawBoxPath(cr, calcBoxCoords(current, params), boxPathOpen);
  } else {
    DrawLinesBorder(in_data, &params, &current, cr);
  }
  cairo_stroke(cr);
  cairo_pop_group_to_source(cr);
  // Set only after the group is popped: the dash stroke inside the group must be drawn normally,
  // and popping restores the state saved by the push.
  cairo_set_operator(cr, CAIRO_OPERATOR_IN);
  cairo_paint(cr);
}

void drawBorder(PF_InData* in_data, myParams& params, coords& current, cairo_t* cr) {
  switch (params.capStyle) {
    case 1: cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT); break;
    case 2: cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND); break;
    case 3: cairo_set_line_cap(cr, CAIRO_LINE_CAP_SQUARE); break;
    default: break;
  }
  // Inheriting keeps the paint from setPaintSource(), gradient included; otherwise the border
  // colour is used fully opaque, whatever its alpha.
  if (!params.inheritFillColor) {
    const PF_PixelFloat& c = params.borderColor;
    cairo_set_source_rgba(cr, c.red, c.green, c.blue, 1.0);
  }
  DrawLinesBorder(in_data, &params, &current, cr);
  // A trim window that runs past 1 needs a second piece at the start of the outline.
  // wrapTrimWindow() rewrites params, so the first piece must be added before it. Both go into one
  // stroke, so translucent paint is not laid twice where they overlap.
  if (wrapTrimWindow(&params)) DrawLinesBorder(in_data, &params, &current, cr);
  // cutDashes() sets no width or cap itself and strokes with the ones chosen here.
  cairo_set_line_width(cr, params.strokeWidth);
  cairo_stroke(cr);
  if (params.dashesOn) cutDashes(in_data, params, current, cr);
}

}  // namespace

// params is a copy, so the scaled smoothness and the wrapped trim window last for this pass alone.
PF_Err MainFunc(PF_InData* in_data, myParams params, PF_OutData* out_data, PF_LayerDef* dest, unsigned char pass) {
  AEGP_SuiteHandler suites(in_data->pica_basicP);
  AEFX_SuiteScoper<PF_WorldSuite2> worldSuite(in_data, kPFWorldSuite, kPFWorldSuiteVersion2, out_data);

  PF_PixelFormat format = PF_PixelFormat_INVALID;
  PF_Err err = worldSuite->PF_GetPixelFormat(dest, &format);

  coords current = {}, open = {}, close = {};
  PF_CompositeMode mode = {PF_Xfer_IN_FRONT, 0, compositeOpacity(params.opacity), FALSE, 0};

  const motionBlurInfo blur = motionBlurTimes(in_data);
  // This mode lets the border's alpha cut into what is already there, where the default lays it in
  // front.
  if (pass == PV2_PASS_BORDER && params.subtractBorderFromFill && !params.borderSolo) {
    mode.xfer = PF_Xfer_MULTIPLY_NOT_ALPHA;
  }

  const auto measure = useCurrentMeasurement(in_data) ? calculateDims : calculateDimsLegacy;
  // The open and close geometry is handed to placeWorld() for the blur; the drawing itself uses
  // current.
  if (blur.on) {
    if (err == PF_Err_NONE) err = measure(in_data, &open, pass, &params, blur.open);
    if (err == PF_Err_NONE) err = measure(in_data, &close, pass, &params, blur.close);
  }
  if (err == PF_Err_NONE) {
    const A_Time now = {in_data->current_time, in_data->time_scale};
    err = measure(in_data, &current, pass, &params, now);
  }

  params.smoothness *= current.maxSide;
  if (current.noText) return err;

  const int width = surfaceSide(current.w, params);
  const int height = surfaceSide(current.h, params);
  current.surfaceW = width;
  current.surfaceH = height;
  // The 0 that surfaceSide() gives for an unusable size also ends here, before a surface is made.
  if (width < 2 || height < 2) return err;

  cairoContext cc;
  cc.surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  cc.context = cairo_create(cc.surface);
  cc.inData = in_data;
  cc.format = format;
  const PF_HandleSuite2* handles = suites.HandleSuite2();
  cc.creatorHandles = handles;
  cc.block = handles->host_new_handle(4);
  // If the handle cannot be made or locked, valid stays false and the pass returns before drawing,
  // with err unchanged.
  if (cc.block != nullptr) cc.lockedBlock = handles->host_lock_handle(cc.block);
  cc.valid = cc.lockedBlock != nullptr;

  cairo_set_source_rgba(cc.context, 1.0, 1.0, 1.0, 0.1);
  cairo_set_line_width(cc.context, 5.0);

  if (!cc.valid) return err;
  // A surface cairo could not make (too large, out of memory) is treated like a temporary
  // world the host could not make.
  if (cairo_surface_status(cc.surface) != CAIRO_STATUS_SUCCESS) {
    return err != PF_Err_NONE ? err : PF_Err_INTERNAL_STRUCT_DAMAGED;
  }

  VH_EffectWorld tempWorld{};
  tempWorld.inData = in_data;
  tempWorld.outData = out_data;
  tempWorld.effectRef = in_data->effect_ref;
  tempWorld.width = width;
  tempWorld.height = height;
  tempWorld.format = format;
  tempWorld.err = tempWorld.ActuallyInit();
  // ActuallyInit() can fail and still return PF_Err_NONE, so success decides, and a failure
  // without a code is turned into an error.
  if (!tempWorld.success) return tempWorld.err != PF_Err_NONE ? tempWorld.err : PF_Err_INTERNAL_STRUCT_DAMAGED;

  setPaintSource(cc, params, current);
  if (pass == PV2_PASS_BORDER) {
    drawBorder(in_data, params, current, cc.context);
  } else {
    drawFill(in_data, params, current, cc.context);
  }

  copySurfaceToWorld(tempWorld, cc.surface, format, suites);
  placeWorld(in_data, params, pass, dest, tempWorld, mode, current, open, close, blur);
  return err;
}
