// Smart pre-render and smart render: the frame's passes of the shape renderer in temporary
// worlds, the shape copied onto the output and the layer's own text composited over it.
#include <cstring>
#include <mutex>

#include "AEFX_RectUtils.h"
#include "AEFX_SuiteScoper.h"
#include "AEGP_SuiteHandler.h"
#include "Commands.h"
#include "InitiateParams.h"
#include "MainFunc.h"
#include "PV2.h"
#include "PV2Lock.h"
#include "VH_EffectWorld.h"
#include "myParams.h"

namespace {

// Renders of the macOS deliverable run one after another; the Windows deliverable's renders
// share nothing and run side by side.
#ifdef PV2_WINDOWS_DELIVERABLE
constexpr bool kTakesRenderLock = false;
#else
constexpr bool kTakesRenderLock = true;
#endif

// Slot 0 stays zeroed, because the checkout and checkin loops both start at position 1. records
// owns the values, pointers is the same set in the array-of-pointers form InitiateParams takes,
// and held marks what still has to go back to the host.
struct CheckedOutParams {
  PF_ParamDef records[PV2_NUM_PARAMS];
  PF_ParamDef* pointers[PV2_NUM_PARAMS];
  bool held[PV2_NUM_PARAMS];
};

// Stops at the first failure. If position 3 fails, held[1] and held[2] are true and held[3] is
// false, so checkInParams returns just the two that were obtained.
PF_Err checkOutParams(PF_InData* in_data, CheckedOutParams& p) {
  PF_Err err = PF_Err_NONE;
  for (int position = 1; position < PV2_NUM_PARAMS && err == PF_Err_NONE; ++position) {
    err = in_data->inter.checkout_param(in_data->effect_ref, position, in_data->current_time, in_data->time_step,
                                        in_data->time_scale, &p.records[position]);
    p.held[position] = err == PF_Err_NONE;
  }
  return err;
}

// Carries on after a failed checkin so the remaining held parameters still go back. An error
// already in err is kept; otherwise the first checkin error is taken.
void checkInParams(PF_InData* in_data, CheckedOutParams& p, PF_Err& err) {
  for (int position = 1; position < PV2_NUM_PARAMS; ++position) {
    if (!p.held[position]) continue;
    // Cleared before the call, so a second pass over the same record would not return this
    // parameter twice.
    p.held[position] = false;
    const PF_Err checkinErr = in_data->inter.checkin_param(in_data->effect_ref, &p.records[position]);
    if (err == PF_Err_NONE) err = checkinErr;
  }
}

// A null colour means transparent black, and a null rectangle means the whole world.
void clearTransparent(PF_InData* in_data, PF_EffectWorld* output) {
  in_data->utils->fill(in_data->effect_ref, nullptr, nullptr, output);
}

// Creates a world of the output's size and format; the error the owner ends with, or 0.
PF_Err makeWorld(VH_EffectWorld& world, PF_InData* in_data, PF_OutData* out_data, const PF_EffectWorld* output,
                 PF_PixelFormat format) {
  world.inData = in_data;
  world.outData = out_data;
  world.effectRef = in_data->effect_ref;
  world.width = output->width;
  world.height = output->height;
  world.format = format;
  world.err = world.ActuallyInit();
  // success decides the outcome, not err. A failure that left err at zero is turned into a
  // non-zero code below, so the caller cannot mistake it for a usable world.
  if (world.success) return PF_Err_NONE;
  return world.err != PF_Err_NONE ? world.err : PF_Err_INTERNAL_STRUCT_DAMAGED;
}

// A failed call counts as no outlines, so the caller sees one answer for a host error and for a
// layer without any.
bool hasTextOutlines(AEGP_SuiteHandler& suites, AEGP_LayerH layer, const PF_InData* in_data) {
  const AEGP_TextLayerSuite1* text = suites.TextLayerSuite1();
  const A_Time now{in_data->current_time, in_data->time_scale};
  AEGP_TextOutlinesH outlines = nullptr;
  A_long count = 0;
  if (text->AEGP_GetNewTextOutlines(layer, &now, &outlines) == A_Err_NONE && outlines != nullptr) {
    if (text->AEGP_GetNumTextOutlines(outlines, &count) != A_Err_NONE) count = 0;
  }
  // Outside the success test, so the handle is given back even when counting failed.
  if (outlines != nullptr) text->AEGP_DisposeTextOutlines(outlines);
  return count > 0;
}

// With subtractTextFromFill the text's colours multiply into what is already there and the
// destination alpha is left alone; otherwise the text goes in front. An opacity of 255 is full
// strength.
PF_CompositeMode textCompositeMode(const myParams& record) {
  PF_CompositeMode mode;
  std::memset(&mode, 0, sizeof mode);
  mode.xfer = record.subtractTextFromFill ? PF_Xfer_MULTIPLY_NOT_ALPHA : PF_Xfer_IN_FRONT;
  mode.rand_seed = 0;
  mode.opacity = 255;
  mode.rgb_only = FALSE;
  mode.opacitySu = 0;
  return mode;
}

// Draws the passes, copies the shape onto the output and composites the text over it.
PF_Err composeFrame(PF_InData* in_data, PF_OutData* out_data, AEGP_SuiteHandler& suites, PF_EffectWorld* input,
                    PF_EffectWorld* output, PF_ParamDef** params) {
  // Raises an int if the host refuses the suite; SmartRender checks the parameters in before
  // passing that on.
  AEFX_SuiteScoper<PF_WorldSuite2> worldSuite(in_data, kPFWorldSuite, kPFWorldSuiteVersion2, out_data);
  PF_PixelFormat format = PF_PixelFormat_INVALID;
  PF_Err err = worldSuite->PF_GetPixelFormat(output, &format);

  myParams record;
  std::memset(&record, 0, sizeof record);
  InitiateParams(in_data, params, &record);
  // The sign is turned: an output origin of 20 gives outOriginX -20.
  record.outOriginX = -output->origin_x;
  record.outOriginY = -output->origin_y;
  const PF_CompositeMode textMode = textCompositeMode(record);

  AEGP_LayerH layer = nullptr;
  AEGP_ObjectType objectType = 0;
  if (err == PF_Err_NONE) err = suites.PFInterfaceSuite1()->AEGP_GetEffectLayer(in_data->effect_ref, &layer);
  if (err == PF_Err_NONE) err = suites.LayerSuite11()->AEGP_GetLayerObjectType(layer, &objectType);
  // objectType starts at 0, which is AEGP_ObjectType_AV, so a lookup skipped because of an earlier
  // error also leaves here with that error. The output stays as SmartRender cleared it.
  if (objectType != AEGP_ObjectType_TEXT) return err;
  if (!hasTextOutlines(suites, layer, in_data)) return err;

  VH_EffectWorld shape{};
  VH_EffectWorld matte{};  // declared after shape, so destroyed before it
  if (const PF_Err worldErr = makeWorld(shape, in_data, out_data, output, format)) return worldErr;

  // Without borderSolo the fill is drawn into shape and shows. With it the fill is left out of
  // shape, but if the text is matted to the fill it is still drawn into matte, where it acts as a
  // mask and is not copied to the output.
  if (!record.borderSolo) {
    if (err == PF_Err_NONE) err = MainFunc(in_data, record, out_data, shape.GetWorld(), PV2_PASS_FILL);
  } else if (record.matteTextToFill) {
    if (const PF_Err worldErr = makeWorld(matte, in_data, out_data, output, format)) return worldErr;
    if (err == PF_Err_NONE) err = MainFunc(in_data, record, out_data, matte.GetWorld(), PV2_PASS_FILL);
  }
  // Drawn before the copy, so the text lands on top of this border. The borderOverText case waits
  // until after the text and draws straight onto the output.
  if (record.borderOn && !record.borderOverText && err == PF_Err_NONE)
    err = MainFunc(in_data, record, out_data, shape.GetWorld(), PV2_PASS_BORDER);

  // Null rectangles take both worlds whole; makeWorld gave shape the output's width and height, so
  // pixels map one to one.
  in_data->utils->copy(in_data->effect_ref, shape.GetWorld(), output, nullptr, nullptr);

  // Places the input inside the output. With an input origin of 5 and an output origin of -15, dx
  // is 20, so the input's left edge lands at output column 20.
  const A_long dx = input->origin_x - output->origin_x;
  const A_long dy = input->origin_y - output->origin_y;
  if (record.matteTextToFill) {
    PF_MaskWorld mask;
    std::memset(&mask, 0, sizeof mask);
    // Copies the world record, not its pixels, so the shape or matte world has to stay alive until
    // transfer_rect returns.
    mask.mask = *(record.borderSolo ? matte.GetWorld() : shape.GetWorld());
    mask.offset = PF_Point{0, 0};
    mask.what_is_mask = 0;
    if (err == PF_Err_NONE)
      err = suites.WorldTransformSuite1()->transfer_rect(in_data->effect_ref, in_data->quality, PF_MF_Alpha_STRAIGHT,
                                                         in_data->field, &input->extent_hint, input, &textMode, &mask,
                                                         dx, dy, output);
  } else if (err == PF_Err_NONE) {
    err = suites.WorldTransformSuite1()->transfer_rect(in_data->effect_ref, in_data->quality, PF_MF_Alpha_STRAIGHT,
                                                       in_data->field, &output->extent_hint, input, &textMode,
                                                       nullptr, dx, dy, output);
  }

  if (record.borderOn && record.borderOverText && err == PF_Err_NONE)
    err = MainFunc(in_data, record, out_data, output, PV2_PASS_BORDER);
  return err;
}

}  // namespace

PF_Err SmartPreRender(PF_InData* in_data, PF_OutData*, PF_PreRenderExtra* extra) {
  PF_RenderRequest request = extra->input->output_request;
  extra->output->flags = PF_RenderOutputFlag_RETURNS_EXTRA_PIXELS;
  request.channel_mask = PF_ChannelMask_ARGB;
  PF_CheckoutResult result;
  std::memset(&result, 0, sizeof result);
  // The first 0 is the parameter index of the effect's input layer, the second the checkout id.
  // SmartRender passes the same id to checkout_layer_pixels, so the two must change together.
  const PF_Err err = extra->cb->checkout_layer(in_data->effect_ref, 0, 0, &request, in_data->current_time,
                                               in_data->time_step, in_data->time_scale, &result);
  // The shape may reach past the layer's own pixels: claim the whole request.
  UnionLRect(&request.rect, &extra->output->result_rect);
  UnionLRect(&request.rect, &extra->output->max_result_rect);
  return err;
}

PF_Err SmartRender(PF_InData* in_data, PF_OutData* out_data, PF_SmartRenderExtra* extra) {
  // Declared first, so it is released last, after the suite handler has let go of its suites.
  // defer_lock leaves it open when kTakesRenderLock is false.
  std::unique_lock<std::recursive_mutex> renderLock(globalMutex, std::defer_lock);
  if (kTakesRenderLock) renderLock.lock();
  AEGP_SuiteHandler suites(in_data->pica_basicP);

  PF_EffectWorld* input = nullptr;
  PF_EffectWorld* output = nullptr;
  PF_Err err = extra->cb->checkout_layer_pixels(in_data->effect_ref, 0, &input);
  if (err == PF_Err_NONE) err = extra->cb->checkout_output(in_data->effect_ref, &output);

  CheckedOutParams params;
  // Clears every held flag, so checkInParams is valid even if no parameter was checked out. The
  // pointers are set afterwards because this would wipe them.
  std::memset(&params, 0, sizeof params);
  for (int n = 0; n < PV2_NUM_PARAMS; ++n) params.pointers[n] = &params.records[n];

  try {
    err = err != PF_Err_NONE ? err : checkOutParams(in_data, params);
    if (input == nullptr || output == nullptr) {
      if (output != nullptr) clearTransparent(in_data, output);
    } else {
      // Cleared before composing, because composeFrame returns early for layers that are not text
      // or have no outlines, and the frame must then be empty.
      clearTransparent(in_data, output);
      if (err == PF_Err_NONE) err = composeFrame(in_data, out_data, suites, input, output, params.pointers);
      suites.ReleaseAllSuites();
    }
  } catch (...) {
    // The exception is what the caller gets, so a checkin error on this path is dropped.
    PF_Err ignored = PF_Err_NONE;
    checkInParams(in_data, params, ignored);
    throw;
  }
  checkInParams(in_data, params, err);
  return err;
}
