/*
 * Renders a single pass of the effect, fill or border, by calling MainFunc directly, and writes
 * the picture as a PNG. runDrawCommand parses the options, opens the scene in a Host, checks layer
 * and time, and passes a DrawRequest to drawPass. There the parameters are checked out through the
 * host's callbacks, InitiateParams turns them into myParams, and the pass draws into a temporary
 * world that becomes the output frame. Checkouts are returned whether or not drawing succeeded. An
 * error from the pass ends with status 1 and no file, a thrown one with status 2.
 */
#include "cli_draw.h"

#include <cstdio>
#include <stdexcept>

#include "MainFunc.h"
#include "InitiateParams.h"
#include "PV2.h"
#include "cli_common.h"
#include "cli_render.h"
#include "host.h"
#include "png_writer.h"
#include "render.h"
#include "scene.h"

namespace pvh {

namespace {

// A named layer is taken whatever its type; without a name the first text layer among the host's
// instances is used. Null means nothing to draw, and both callers test for it.
EffectInstance* drawnInstance(Host& host, const std::string& layerName) {
  if (!layerName.empty()) return host.instance(layerName);
  for (EffectInstance* inst : host.instances())
    if (inst->layer && inst->layer->type == Layer::Text) return inst;
  return nullptr;
}

}  // namespace

PF_Err drawPass(Host& host, const DrawRequest& request, Frame& out, std::string* message) {
  const PF_PixelFormat format = formatForBpc(request.bpc);
  EffectInstance* instance = drawnInstance(host, request.layerName);
  if (format == PF_PixelFormat_INVALID || !instance) return PF_Err_BAD_CALLBACK_PARAM;
  const Composition& comp = *instance->layer->comp;
  const TimeContext time = timeAt(comp, *instance->layer, request.compSeconds);
  PF_InData in = host.makeInData(*instance, time);
  PF_OutData outData{};

  // The parameters of the moment, checked out as the smart render does.
  PF_ParamDef defs[PV2_NUM_PARAMS] = {};
  PF_ParamDef* pointers[PV2_NUM_PARAMS] = {};
  bool held[PV2_NUM_PARAMS] = {};
  PF_Err err = PF_Err_NONE;
  for (int i = 0; i < PV2_NUM_PARAMS; ++i) pointers[i] = &defs[i];
  // Position 0 is the input layer and stays zeroed. The loop stops at the first failure, and held
  // marks just the entries that need a checkin.
  for (int i = 1; i < PV2_NUM_PARAMS && !err; ++i) {
    err = in.inter.checkout_param(in.effect_ref, i, in.current_time, in.time_step, in.time_scale, &defs[i]);
    held[i] = !err;
  }
  // Done before err is tested, so a failed checkout still leaves out with the composition's size
  // and format.
  allocateFrame(out, comp.width, comp.height, format);
  if (!err) {
    myParams params{};
    InitiateParams(&in, pointers, &params);
    // dest covers the whole composition, so its origin is 0, 0. Set after InitiateParams so that
    // call cannot overwrite it.
    params.outOriginX = 0;
    params.outOriginY = 0;
    PF_EffectWorld dest = allocateWorld(comp.width, comp.height, format, true);
    if (!dest.data) {
      err = PF_Err_OUT_OF_MEMORY;
    } else {
      // The frame is taken from dest even when the pass fails, and has to be taken before
      // freeWorld.
      err = MainFunc(&in, params, &outData, &dest, request.pass);
      out = frameFromWorld(dest);
      freeWorld(dest);
    }
  }
  for (int i = 1; i < PV2_NUM_PARAMS; ++i)
    if (held[i]) in.inter.checkin_param(in.effect_ref, &defs[i]);
  // message is left untouched when the effect said nothing, so the caller should pass in an empty
  // string.
  if (message && outData.return_msg[0]) *message = std::string(outData.return_msg);
  return err;
}

int runDrawCommand(int argc, char** argv) {
  const std::vector<std::string> args = commandArguments(argc, argv);
  std::string scenePath, outPath;
  DrawRequest request;
  HostOptions options;
  options.pluginPath = defaultPluginPath();
  try {
    for (size_t i = 0; i < args.size(); ++i) {
      const std::string& a = args[i];
      if (a == "-o" || a == "--output") {
        outPath = optionValue(args, i);
      } else if (a == "--pass") {
        const std::string& p = optionValue(args, i);
        if (p != "fill" && p != "border") throw std::runtime_error("--pass takes fill or border, not " + p);
        // The pass number goes to MainFunc unchanged: 0 is fill, 1 is border.
        request.pass = p == "fill" ? 0 : 1;
      } else if (a == "--time") {
        request.compSeconds = numberValue(args, i);
      } else if (a == "--bpc") {
        const std::string& b = optionValue(args, i);
        if (b != "8" && b != "16" && b != "32") throw std::runtime_error("--bpc takes 8, 16 or 32, not " + b);
        request.bpc = std::stoi(b);
      } else if (a == "--layer") {
        request.layerName = optionValue(args, i);
      } else if (takeHostOptionArg(args, i, options)) {
      } else if (!a.empty() && a[0] == '-') {
        // Must come after the host options, which also begin with a dash. A scene path therefore
        // cannot start with one.
        throw std::runtime_error("unknown option " + a);
      } else if (scenePath.empty()) {
        scenePath = a;
      } else {
        throw std::runtime_error("one scene only (got " + scenePath + " and " + a + ")");
      }
    }
    if (scenePath.empty() || outPath.empty())
      throw std::runtime_error("usage: pvhost draw SCENE.json --pass fill|border -o OUT.png [--time S] [--bpc 8|16|32]");

    Scene scene = loadScene(scenePath);
    Host host(options);
    // The local scene is moved from here; read it through host.scene() afterwards.
    host.openScene(std::move(scene));
    // Checked up front to give a readable message, where drawPass would return only a
    // bad-parameter code.
    if (!drawnInstance(host, request.layerName))
      throw std::runtime_error(request.layerName.empty() ? "no text layer in the scene carries the effect"
                                                         : "layer \"" + request.layerName + "\" carries no effect");
    const Composition& comp = host.scene().composition;
    // The end is excluded: a 5 s composition accepts 4.99 and refuses 5.
    if (request.compSeconds < 0 || request.compSeconds >= comp.duration) {
      char text[128];
      std::snprintf(text, sizeof text, "time %g s is outside the composition (0 to %g s)", request.compSeconds,
                    comp.duration);
      throw std::runtime_error(text);
    }
    Frame frame;
    std::string said;
    const PF_Err err = drawPass(host, request, frame, &said);
    // Printed before the error test, so a message that comes with a successful pass is shown too.
    if (!said.empty()) std::fprintf(stderr, "pvhost draw: effect message: %s\n", said.c_str());
    if (err) {
      std::fprintf(stderr, "pvhost draw: the %s pass returned error %s; nothing written\n",
                   request.pass ? "border" : "fill", errorName(err).c_str());
      return 1;
    }
    std::string error;
    if (!writePng(outPath, frame, &error)) throw std::runtime_error(error);
    std::printf("%s\n", outPath.c_str());
    return 0;
  } catch (const std::exception& e) {
    // Gives 2 for every exception, a failed PNG write included, unlike runGuarded, which keeps 2
    // for usage errors.
    std::fprintf(stderr, "pvhost draw: %s\n", e.what());
    return 2;
  }
}

}  // namespace pvh
