#include "fault_oracle.h"

#include <algorithm>
#include <set>

namespace pv2test {

namespace {

// Calls that never fail, or whose failure the plug-in cannot see; skipped when looking for the
// neighbours of a call.
bool quiet(const std::string& name) {
  static const std::set<std::string> names = {"AcquireSuite", "ReleaseSuite", "PF_DisposeWorld",
                                              "host_unlock_handle", "host_dispose_handle", "host_get_handle_size",
                                              "strcpy", "sprintf", "sin", "cos", "tan", "asin", "acos", "atan",
                                              "atan2", "sqrt", "fabs", "floor", "ceil", "fmod", "hypot", "log",
                                              "log10", "exp", "pow", "AEGP_MatrixDecompose4"};
  return names.count(name) != 0;
}

std::string nextLoud(const std::vector<std::string>& log, size_t index) {
  for (size_t i = index + 1; i < log.size(); ++i)
    if (!quiet(log[i])) return log[i];
  return "";
}

size_t firstIndex(const std::vector<std::string>& log, const std::string& name, size_t from = 0) {
  for (size_t i = from; i < log.size(); ++i)
    if (log[i] == name) return i;
  return log.size();
}

// The trailing check-ins of the smart render's parameters (after the worlds are gone).
size_t finalCheckinsBegin(const std::vector<std::string>& log) {
  size_t begin = log.size();
  for (size_t i = log.size(); i-- > 0;) {
    if (log[i] == "checkin_param") begin = i;
    else if (!quiet(log[i])) break;
  }
  return begin;
}

// Results the effect does not examine.
bool unexamined(const std::string& name) {
  static const std::set<std::string> names = {
      "fill",  // clearing the output
      "copy",  // the shape world onto the output
      "PF_GetFloatingPointColorFromColorDef",
      "AEGP_GetLayerFlags", "AEGP_GetLayerParentComp", "AEGP_GetCompFlags",  // motion blur only switches off
      "host_new_handle", "host_lock_handle",  // the gate block: nothing drawn, result unchanged
      "AEGP_GetNumThreads", "AEGP_IterateGeneric", "transform_world"};
  return names.count(name) != 0;
}

Expectation refused(const std::vector<std::string>& log, size_t index, const std::string& suite) {
  Expectation e;
  const std::string next = index + 1 < log.size() ? log[index + 1] : "";
  // Clean-up in a destructor cannot raise: how it reports a refused suite is its own choice.
  if (suite == "PF Handle Suite" && (next == "host_unlock_handle" || next == "host_dispose_handle")) {
    e.context = "the drawing surface's clean-up acquiring the handle suite";
    return e;
  }
  if (suite == "PF World Suite" && next == "PF_DisposeWorld") {
    e.context = "a temporary world's clean-up acquiring the world suite";
    return e;
  }
  e.allowed = {suite == "PF World Suite" ? PF_Err(A_Err_MISSING_SUITE) : PF_Err(PF_Err_BAD_CALLBACK_PARAM)};
  e.context = "suite \"" + suite + "\" refused";
  return e;
}

}  // namespace

Expectation expectCommand(const std::vector<std::string>& log, size_t index, const std::string& suite,
                          PF_Err injected, PF_Err baseline) {
  const std::string& name = log.at(index);
  if (name == "AcquireSuite") return refused(log, index, suite);
  Expectation e;
  e.context = name;
  e.allowed = {unexamined(name) ? baseline : injected};
  return e;
}

Expectation expectSmartRender(const std::vector<std::string>& log, size_t index, const std::string& suite,
                              PF_Err injected, PF_Err baseline) {
  const std::string& name = log.at(index);
  if (name == "AcquireSuite") return refused(log, index, suite);
  const size_t fill = firstIndex(log, "fill");
  const size_t objectType = firstIndex(log, "AEGP_GetLayerObjectType");
  const size_t firstPass = firstIndex(log, "host_new_handle", objectType);
  const size_t checkins = finalCheckinsBegin(log);
  Expectation e;
  e.context = name;
  e.allowed = {injected};
  if (name == "checkout_layer_pixels" || name == "checkout_output") {
    e.cleared = true;
  } else if (name == "checkout_param") {
    if (index < fill) {
      e.cleared = true;
      e.context = "checkout_param of the render";
    } else {
      e.allowed = {baseline};  // the shutter-time transform values: the placement has no result
      e.context = "checkout_param at a shutter time";
    }
  } else if (name == "checkin_param") {
    if (index >= checkins) {
      e.asBaseline = true;
      e.context = "checkin_param of the render";
    } else {
      e.allowed = {baseline};
      e.context = "checkin_param at a shutter time";
    }
  } else if (name == "fill") {
    e.allowed = {baseline};
    e.asBaseline = true;
  } else if (name == "PF_GetPixelFormat" && index == firstIndex(log, name)) {
    e.cleared = true;
    e.context = "PF_GetPixelFormat of the output";
  } else if (name == "PF_GetPixelFormat") {
    // The pass goes on without a format: its temporary world is refused (512), or the host
    // refuses to make a world of no format (Windows deliverable, which checks nothing).
    e.allowed = {injected, PF_Err_INTERNAL_STRUCT_DAMAGED, PF_Err_BAD_CALLBACK_PARAM};
    e.context = "PF_GetPixelFormat of a drawing pass";
  } else if (name == "AEGP_GetEffectLayer") {
    const std::string next = nextLoud(log, index);
    if (next == "AEGP_GetLayerObjectType") {
      e.cleared = true;
      e.context = "AEGP_GetEffectLayer of the render";
    } else if (next == "AEGP_GetLayerFlags") {
      e.allowed = {baseline};
      e.context = "AEGP_GetEffectLayer of the motion-blur query";
    } else {
      e.context = "AEGP_GetEffectLayer of a measurement";
    }
  } else if (name == "AEGP_GetLayerObjectType") {
    e.cleared = true;
  } else if ((name == "AEGP_GetNewTextOutlines" || name == "AEGP_GetNumTextOutlines" ||
              name == "AEGP_DisposeTextOutlines") &&
             index > objectType && index < firstIndex(log, "PF_NewWorld", objectType)) {
    e.context = name + " of the render's text check";
    if (name == "AEGP_DisposeTextOutlines") {
      e.allowed = {baseline};
      e.asBaseline = true;
    } else {
      e.allowed = {PF_Err_NONE};  // no outlines: nothing to draw
      e.cleared = true;
    }
  } else if (name == "PF_NewWorld" && index < firstPass) {
    e.cleared = true;
    e.context = "PF_NewWorld of the shape or matte world";
  } else if (unexamined(name)) {
    e.allowed = {baseline};
  }
  return e;
}

}  // namespace pv2test
