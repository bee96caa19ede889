// `pvhost measure`: converts each text layer's effect values into the render record and runs
// the effect's own text measurement on them, as a drawing pass would, and prints both records.
#include "cli_measure.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "InitiateParams.h"
#include "cli_common.h"
#include "core.h"
#include "host.h"
#include "measure.h"
#include "scene.h"

namespace pvh {

namespace {

using json = nlohmann::ordered_json;

// The defaults describe a plain run: the fill pass, full resolution, composition time 0. An empty
// layerName selects every text layer that carries the effect, and pass goes to the measuring
// functions unchanged.
struct MeasureSettings {
  HostOptions host;
  std::string scenePath, layerName;
  double seconds = 0;
  unsigned char pass = 0;
  int downsample = 1;
  bool asJson = false;
};

// Options and the scene path may come in any order. The shared host options are tried first, so
// the tests below see only what they did not take.
MeasureSettings parse(const std::vector<std::string>& args) {
  MeasureSettings s;
  s.host.pluginPath = defaultPluginPath();
  std::vector<std::string> positional;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (takeHostOptionArg(args, i, s.host)) continue;
    if (a == "--json") {
      s.asJson = true;
    } else if (a == "--layer") {
      s.layerName = optionArg(args, i);
    } else if (a == "--time") {
      const std::string& v = optionArg(args, i);
      char* end = nullptr;
      s.seconds = std::strtod(v.c_str(), &end);
      // strtod stops at the first character it can't use, so "1.5s" leaves end on the "s" and is
      // refused. Empty text leaves end on the terminator and needs its own test, and strtod also
      // reads "inf" and "nan", hence isfinite.
      if (v.empty() || *end != '\0' || !std::isfinite(s.seconds))
        throw UsageError("--time takes seconds, not \"" + v + "\"");
    } else if (a == "--pass") {
      const std::string& v = optionArg(args, i);
      if (v == "fill") s.pass = 0;
      else if (v == "border") s.pass = 1;
      else throw UsageError("--pass takes fill or border, not \"" + v + "\"");
    } else if (a == "--resolution") {
      const std::string& v = optionArg(args, i);
      if (v == "full") s.downsample = 1;
      else if (v == "half") s.downsample = 2;
      else if (v == "third") s.downsample = 3;
      else if (v == "quarter") s.downsample = 4;
      else throw UsageError("--resolution takes full, half, third or quarter, not \"" + v + "\"");
    } else if (a.size() > 1 && a[0] == '-') {
      // A lone "-" fails the length test above and is kept as a positional argument, as is an
      // empty string.
      throw UsageError("unknown option \"" + a + "\"");
    } else {
      positional.push_back(a);
    }
  }
  if (positional.size() != 1)
    throw UsageError(
        "usage: pvhost measure SCENE.json [--time S] [--pass fill|border] [--json] [--api-version M.m] "
        "[--layer NAME] [--resolution full|half|third|quarter]");
  s.scenePath = positional[0];
  return s;
}

// Numbers as the shortest text that reads back the same; non-finite ones as "inf", "-inf", "nan".
json number(double v) {
  // JSON has no text for these values and the library would write null for all of them, so they
  // become strings that stay distinct in the output.
  if (std::isnan(v)) return "nan";
  if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
  return v;
}

// The channels are written as they are, without clamping, so values below 0 or above 1 stay
// visible.
json color(const PF_PixelFloat& c) {
  json j;
  j["alpha"] = number(c.alpha);
  j["red"] = number(c.red);
  j["green"] = number(c.green);
  j["blue"] = number(c.blue);
  return j;
}

// Fields in the record's own order (ordered_json keeps it).
json paramsJson(const myParams& p) {
  json j;
// The field's own name becomes the JSON key, so renaming a field also renames it in the output.
// The macros refer to p and j directly, so each function that uses them must give its record and
// its object these names.
#define PV_NUM(f) j[#f] = number(p.f)
#define PV_INT(f) j[#f] = p.f
#define PV_BOOL(f) j[#f] = p.f
#define PV_COLOR(f) j[#f] = color(p.f)
  PV_NUM(dsx); PV_NUM(dsy); PV_INT(mode); PV_INT(sides); PV_INT(polyStroke); PV_NUM(halfPolyStroke);
  PV_NUM(uniformExpansion); PV_NUM(expandWidth); PV_NUM(expandHeight); PV_NUM(expandLeft); PV_NUM(expandTop);
  PV_NUM(expandRight); PV_NUM(expandBottom); PV_NUM(roundness); PV_NUM(cornerTR); PV_NUM(cornerBR);
  PV_NUM(cornerBL); PV_NUM(cornerTL); PV_NUM(opacity); PV_COLOR(fillColor); PV_BOOL(gradientOn);
  PV_INT(gradientType); PV_COLOR(gradientStartColor); PV_COLOR(gradientEndColor); PV_NUM(gradientStartX);
  PV_NUM(gradientStartY); PV_NUM(gradientEndX); PV_NUM(gradientEndY); PV_NUM(smoothness);
  PV_BOOL(matteTextToFill); PV_BOOL(subtractTextFromFill); PV_BOOL(subtractBorderFromFill); PV_NUM(offsetX);
  PV_NUM(offsetY); PV_NUM(rotation); PV_NUM(scaleX); PV_NUM(scaleY); PV_NUM(skewX); PV_NUM(skewY);
  PV_NUM(skewOffsetX); PV_NUM(skewOffsetY); PV_BOOL(uniformScale); PV_INT(anchorX); PV_INT(anchorY);
  PV_BOOL(borderOn); PV_BOOL(borderSolo); PV_BOOL(borderOverText); PV_NUM(strokeWidth); PV_NUM(halfStrokeWidth);
  PV_NUM(borderExpansion); PV_BOOL(inheritFillColor); PV_COLOR(borderColor); PV_BOOL(dashesOn);
  PV_NUM(dashLength); PV_NUM(dashGap); PV_NUM(dashOffset); PV_INT(capStyle);
  // The braced list becomes one JSON array with the four entries in index order.
  j["sidesOn"] = {p.sidesOn[0], p.sidesOn[1], p.sidesOn[2], p.sidesOn[3]};
  PV_INT(outOriginX); PV_INT(outOriginY); PV_BOOL(ascDescOn); PV_NUM(offsetDown); PV_NUM(offsetUp);
  PV_NUM(referenceScale); PV_BOOL(trimOn); PV_NUM(trimStart); PV_NUM(trimEnd); PV_NUM(trimOffset);
  return j;
}

// Relies on the macros defined in paramsJson, which are undefined right after it so that they
// reach no further.
json coordsJson(const coords& p) {
  json j;
  PV_NUM(x0); PV_NUM(y0); PV_NUM(w); PV_NUM(h); PV_NUM(minSide); PV_NUM(maxSide); PV_NUM(rotDeg);
  PV_NUM(scaleX); PV_NUM(scaleY); PV_INT(surfaceW); PV_INT(surfaceH); PV_BOOL(noText); PV_NUM(desc);
  PV_NUM(asc); PV_NUM(refScale);
  return j;
#undef PV_NUM
#undef PV_INT
#undef PV_BOOL
#undef PV_COLOR
}

// Both records start value-initialised, so a measurement that ends early in an exception still has
// defined contents to print.
struct Measurement {
  myParams params{};
  coords geometry{};
  A_Err result = 0;
  std::string raised;  // what left the plug-in's code as an exception, if anything
  bool current = true;  // calculateDims (else calculateDimsLegacy)
  A_Time time{0, 1};
};

// Rebuilds the inputs of one call into the effect: the time context first, then the in-data made
// from it, then the parameter list read at the in-data's time. Exceptions end here and become
// fields of the result, so run can go on to the next layer.
Measurement measure(Host& host, EffectInstance& instance, const MeasureSettings& s) {
  Measurement m;
  TimeContext tc = timeAt(*instance.layer->comp, *instance.layer, s.seconds);
  // The factor becomes the denominator on both axes: half resolution gives 1/2. It must be set
  // before makeInData, which reads tc.
  tc.dsx = tc.dsy = PF_RationalScale{1, static_cast<A_u_long>(s.downsample)};
  PF_InData in = host.makeInData(instance, tc);
  std::vector<PF_ParamDef> defs;
  // Starts at 0 so that each position in the list equals the parameter index. The values are read
  // at the same time and scale that are stored in m.time below.
  for (PF_ParamIndex i = 0; i < instance.params.count(); ++i)
    defs.push_back(instance.params.valueAt(i, in.current_time, in.time_scale));
  std::vector<PF_ParamDef*> list;
  // The addresses are taken only once defs is complete, because a growing vector may move its
  // elements. For the same reason nothing may be added to defs while list is in use.
  for (PF_ParamDef& d : defs) list.push_back(&d);
  list.push_back(nullptr);
  m.time = A_Time{in.current_time, in.time_scale};
  m.current = useCurrentMeasurement(&in);
  try {
    // InitiateParams fills the record that the measurement then reads, so the order is fixed. If
    // it throws, the measurement is skipped and geometry keeps its initial values.
    InitiateParams(&in, list.data(), &m.params);
    m.result = m.current ? calculateDims(&in, &m.geometry, s.pass, &m.params, m.time)
                         : calculateDimsLegacy(&in, &m.geometry, s.pass, &m.params, m.time);
  } catch (int code) {
    // A thrown int is taken as an error code and kept as the result, while the other exceptions
    // get one general code. Each handler also sets raised, which is how run tells a thrown error
    // from a returned one.
    m.result = code;
    m.raised = "error " + errorName(code);
  } catch (const std::exception& e) {
    m.result = PF_Err_INTERNAL_STRUCT_DAMAGED;
    m.raised = e.what();
  } catch (...) {
    m.result = PF_Err_INTERNAL_STRUCT_DAMAGED;
    m.raised = "an unknown exception";
  }
  return m;
}

// dump() would put quotes around a string, so "inf" is taken out as plain text. A colour is an
// object and prints as compact JSON on its one line.
std::string text(const json& v) { return v.is_string() ? v.get<std::string>() : v.dump(); }

void printText(const std::string& layer, const Measurement& m, const MeasureSettings& s, const HostOptions& host) {
  std::printf("layer \"%s\": %s (host %d.%d), %s pass, layer time %d/%u, result %s\n", layer.c_str(),
              m.current ? "calculateDims" : "calculateDimsLegacy", host.apiMajor, host.apiMinor,
              s.pass ? "border" : "fill", m.time.value, m.time.scale, errorName(m.result).c_str());
  if (!m.raised.empty()) std::printf("  raised: %s\n", m.raised.c_str());
  std::printf("  params:\n");
  const json params = paramsJson(m.params), geometry = coordsJson(m.geometry);
  for (const auto& f : params.items()) std::printf("    %s = %s\n", f.key().c_str(), text(f.value()).c_str());
  std::printf("  coords:\n");
  for (const auto& f : geometry.items()) std::printf("    %s = %s\n", f.key().c_str(), text(f.value()).c_str());
}

// Measures the chosen layers one after another and goes on after a problem, so one bad layer does
// not hide the others. The exit status is 1 if at least one measurement raised an exception or
// left something held.
int run(const std::vector<std::string>& args) {
  const MeasureSettings s = parse(args);
  Scene scene = loadScene(s.scenePath);
  Host host(s.host);
  host.setCurrentTime(s.seconds);
  // The scene is moved into the host, so from here on it must be reached through the host. The
  // instance pointers collected below are used only while host exists.
  host.openScene(std::move(scene));
  std::vector<EffectInstance*> measured;
  // Names need not be unique: each text layer with the given name is measured.
  for (EffectInstance* instance : host.instances())
    if (instance->layer && instance->layer->type == Layer::Text &&
        (s.layerName.empty() || instance->layer->name == s.layerName))
      measured.push_back(instance);
  if (measured.empty())
    throw UsageError(s.layerName.empty() ? "no text layer in the scene carries the effect"
                                         : "layer \"" + s.layerName + "\" is not a text layer with the effect");
  int status = 0;
  for (EffectInstance* instance : measured) {
    // Forgets what opening the scene and earlier layers took, so whatever the ledger holds after
    // the call was taken by this measurement.
    core().ledger.clear();
    const Measurement m = measure(host, *instance, s);
    if (s.asJson) {
      json line;
      line["layer"] = instance->layer->name;
      line["params"] = paramsJson(m.params);
      line["coords"] = coordsJson(m.geometry);
      line["result"] = m.result;
      // Each layer gives one complete JSON object on its own line, not an element of an array. The
      // exception text is not part of it; only the result code and the exit status show that case.
      std::printf("%s\n", line.dump().c_str());
    } else {
      printText(instance->layer->name, m, s, s.host);
    }
    if (!core().ledger.empty()) {
      // Goes to stderr so that the JSON lines on stdout can still be parsed.
      std::fprintf(stderr, "pvhost measure: layer \"%s\": the measurement left held: %s\n",
                   instance->layer->name.c_str(), core().ledger.describe().c_str());
      status = 1;
    }
    if (!m.raised.empty()) status = 1;
  }
  return status;
}

}  // namespace

int runMeasureCommand(int argc, char** argv) { return runGuarded("measure", run, argc, argv); }

}  // namespace pvh
