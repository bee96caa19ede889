// `pvhost info`: what the plug-in tells a host that loads it.
#include <cstdio>
#include <sstream>

#include "cli_common.h"
#include "cli_host.h"

namespace pvh {

namespace {

// Pairs a flag's mask with the name printed for it; flagNames walks arrays of these.
struct FlagName {
  unsigned long bit;
  const char* name;
};

// Names appear in the output in table order. A flag absent from its table is not lost, since
// flagNames prints leftover bits in hex.
const FlagName kOutFlags[] = {
    {PF_OutFlag_DISPLAY_ERROR_MESSAGE, "DISPLAY_ERROR_MESSAGE"},
    {PF_OutFlag_I_USE_SHUTTER_ANGLE, "I_USE_SHUTTER_ANGLE"},
    {PF_OutFlag_I_AM_OBSOLETE, "I_AM_OBSOLETE"},
    {PF_OutFlag_DEEP_COLOR_AWARE, "DEEP_COLOR_AWARE"},
    {PF_OutFlag_SEND_UPDATE_PARAMS_UI, "SEND_UPDATE_PARAMS_UI"},
};
const FlagName kOutFlags2[] = {
    {PF_OutFlag2_PARAM_GROUP_START_COLLAPSED_FLAG, "PARAM_GROUP_START_COLLAPSED_FLAG"},
    {PF_OutFlag2_SUPPORTS_SMART_RENDER, "SUPPORTS_SMART_RENDER"},
    {PF_OutFlag2_FLOAT_COLOR_AWARE, "FLOAT_COLOR_AWARE"},
    {PF_OutFlag2_AUTOMATIC_WIDE_TIME_INPUT, "AUTOMATIC_WIDE_TIME_INPUT"},
    {PF_OutFlag2_SUPPORTS_THREADED_RENDERING, "SUPPORTS_THREADED_RENDERING"},
};
const FlagName kParamFlags[] = {
    {PF_ParamFlag_CANNOT_TIME_VARY, "CANNOT_TIME_VARY"},
    {PF_ParamFlag_CANNOT_INTERP, "CANNOT_INTERP"},
    {PF_ParamFlag_START_COLLAPSED, "START_COLLAPSED"},
    {PF_ParamFlag_SUPERVISE, "SUPERVISE"},
    {PF_ParamFlag_USE_VALUE_FOR_OLD_PROJECTS, "USE_VALUE_FOR_OLD_PROJECTS"},
    {PF_ParamFlag_EXCLUDE_FROM_HAVE_INPUTS_CHANGED, "EXCLUDE_FROM_HAVE_INPUTS_CHANGED"},
    {PF_ParamFlag_SKIP_REVEAL_WHEN_UNHIDDEN, "SKIP_REVEAL_WHEN_UNHIDDEN"},
};
const FlagName kUiFlags[] = {
    {PF_PUI_TOPIC, "TOPIC"},           {PF_PUI_CONTROL, "CONTROL"},
    {PF_PUI_STD_CONTROL_ONLY, "STD_CONTROL_ONLY"}, {PF_PUI_NO_ECW_UI, "NO_ECW_UI"},
    {PF_PUI_ECW_SEPARATOR, "ECW_SEPARATOR"},       {PF_PUI_DISABLED, "DISABLED"},
    {PF_PUI_DONT_ERASE_TOPIC, "DONT_ERASE_TOPIC"}, {PF_PUI_DONT_ERASE_CONTROL, "DONT_ERASE_CONTROL"},
    {PF_PUI_RADIO_BUTTON, "RADIO_BUTTON"},         {PF_PUI_INVISIBLE, "INVISIBLE"},
};

// Taking the array by reference lets N be deduced, so a table can grow without a separate count.
// If a table names only bit 0x1, as A, then the value 0x5 gives "A | 0x4", and 0 gives "none".
template <size_t N>
std::string flagNames(unsigned long value, const FlagName (&names)[N]) {
  std::string out;
  unsigned long rest = value;
  for (const FlagName& f : names) {
    if ((value & f.bit) == 0) continue;
    out += (out.empty() ? "" : " | ") + std::string(f.name);
    // Clears the named bit, so that rest ends up holding only the bits no entry matched.
    rest &= ~f.bit;
  }
  if (rest != 0) out += (out.empty() ? "" : " | ") + hex(rest, 1);
  return out.empty() ? "none" : out;
}

// Reads the high byte first, the reverse of PF_FourCC: 0x65464B54 gives "eFKT". Bytes outside
// printable ASCII become '?', so a damaged code cannot send control characters to the terminal.
std::string fourCC(A_long code) {
  std::string s;
  for (int shift = 24; shift >= 0; shift -= 8) {
    const char c = static_cast<char>((static_cast<A_u_long>(code) >> shift) & 0xFF);
    s += (c >= 32 && c < 127) ? c : '?';
  }
  return s;
}

// Unpacks the word that PF_VERSION builds: 0x108605 reads "2.1.0 (stage release, build 5)
// 0x108605". kStages must stay in the order of the PF_Stage values, because the two stage bits
// index it directly; the mask keeps that index from 0 to 3.
std::string versionText(A_u_long v) {
  static const char* const kStages[] = {"develop", "alpha", "beta", "release"};
  std::ostringstream out;
  out << PF_Version_VERS(v) << "." << PF_Version_SUBVERS(v) << "." << PF_Version_BUGVERS(v) << " (stage "
      << kStages[(v >> 9) & 0x3u] << ", build " << (v & 0x1FFu) << ") " << hex(v, 1);
  return out.str();
}

// %g keeps six significant digits and drops trailing zeros: 0.50 prints as 0.5, but 1234567 as
// 1.23457e+06.
std::string number(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

// Builds one line: position after @, id after #, name and type, then details that depend on the
// type, and last any flags that are set.
std::string definitionText(const ParamStore& store, PF_ParamIndex i) {
  const ParamSlot& s = store.slot(i);
  const PF_ParamDef& d = s.def;
  std::ostringstream out;
  out << "@" << i << " #" << d.uu.id << " ";
  // A button's caption is held in choices, so it is shown in brackets, and the name is printed
  // only if there is one.
  if (d.param_type == PF_Param_BUTTON) out << (s.addedName.empty() ? "" : "\"" + s.addedName + "\" ") << "button [" << s.choices << "]";
  else out << "\"" << s.addedName << "\" " << typeName(d.param_type);
  // The type decides which member of the union d.u may be read, so each case touches only its own.
  switch (d.param_type) {
    case PF_Param_FLOAT_SLIDER: {
      const PF_FloatSliderDef& f = d.u.fs_d;
      out << ", default " << number(f.dephault) << ", valid " << number(f.valid_min) << " to " << number(f.valid_max)
          << ", slider " << number(f.slider_min) << " to " << number(f.slider_max) << ", precision " << f.precision;
      if ((f.display_flags & PF_ValueDisplayFlag_PERCENT) != 0) out << ", percent";
      break;
    }
    case PF_Param_POPUP:
      // Popup values count from 1 while choiceName counts from 0, hence the - 1: default 1 names
      // the first choice.
      out << ", default " << d.u.pd.dephault << " (" << choiceName(s.choices, d.u.pd.dephault - 1) << "), "
          << d.u.pd.num_choices << " choices: " << s.choices;
      break;
    case PF_Param_CHECKBOX: out << ", default " << (d.u.bd.dephault != 0 ? "on" : "off"); break;
    case PF_Param_COLOR: {
      const PF_Pixel& c = d.u.cd.dephault;
      // The int casts matter: the channels are unsigned chars, which a stream would print as
      // characters instead of numbers.
      out << ", default (" << int(c.red) << ", " << int(c.green) << ", " << int(c.blue) << ", alpha " << int(c.alpha)
          << ")";
      break;
    }
    // Angles are fixed point with 65536 to the degree, so 2949120 prints as 45 degrees.
    case PF_Param_ANGLE: out << ", default " << number(d.u.ad.dephault / 65536.0) << " degrees"; break;
    default: break;
  }
  if (d.flags != 0) out << ", flags " << flagNames(static_cast<unsigned long>(d.flags), kParamFlags);
  if (d.ui_flags != 0) out << ", ui " << flagNames(static_cast<unsigned long>(d.ui_flags), kUiFlags);
  return out.str();
}

// Lists the parameters in store order and shows groups by indentation. The count includes the
// input layer, so the effect's own share is one less.
void printParameters(const ParamStore& store) {
  std::printf("Parameters: %d (position 0 is the input layer, %d added by the effect)\n", store.count(),
              store.count() - 1);
  // Depth 1 is the outermost level, two spaces in. A group's start line prints there, its members
  // at four spaces, and its end line back at two.
  int depth = 1;
  for (PF_ParamIndex i = 1; i < store.count(); ++i) {
    const PF_ParamType type = store.slot(i).def.param_type;
    if (type == PF_Param_GROUP_END) {
      // Steps out before printing, so the end lines up with its start. The floor of 1 keeps an
      // unmatched end from pushing the indent to zero or below.
      depth = depth > 1 ? depth - 1 : 1;
      // "%*s" with an empty string prints depth * 2 spaces.
      std::printf("%*s@%d #%d end of group\n", depth * 2, "", i, store.slot(i).def.uu.id);
      continue;
    }
    std::printf("%*s%s\n", depth * 2, "", definitionText(store, i).c_str());
    // Raised after the group's own line is printed, so only what follows moves inward.
    if (type == PF_Param_GROUP_START) ++depth;
  }
}

// Splits at line feeds so that each line of a longer text gets the indent; a final line feed adds
// no empty line.
void printIndented(const std::string& text) {
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) std::printf("  %s\n", line.c_str());
}

// Prints each section as soon as its data is at hand, so if the about request fails, the
// registration and global setup are already on the screen. No scene is opened; the Host alone
// supplies the data.
int info(const std::vector<std::string>& args) {
  HostOptions options;
  options.pluginPath = defaultPluginPath();
  for (size_t i = 0; i < args.size(); ++i)
    if (!takeHostOptionArg(args, i, options)) throw UsageError("unknown option \"" + args[i] + "\"");
  Host host(options);
  const Registration& r = host.registration();
  std::printf("Plug-in: %s\n", options.pluginPath.c_str());
  std::printf("Host: %s, effect API %d.%d\n", options.applId == PF_ApplId_Premiere ? "Premiere Pro" : "After Effects",
              options.apiMajor, options.apiMinor);
  std::printf("Registration:\n");
  std::printf("  name: %s\n  match name: %s\n  category: %s\n  entry point: %s\n", r.name.c_str(), r.matchName.c_str(),
              r.category.c_str(), r.entryPoint.c_str());
  // The kind is shown both as characters and as eight hex digits, which still tell values apart
  // where fourCC printed '?'.
  std::printf("  kind: %s (%s)\n  effect API version: %d.%d\n  reserved info: %d\n", fourCC(r.kind).c_str(),
              hex(static_cast<A_u_long>(r.kind), 8).c_str(), r.apiMajor, r.apiMinor, r.reserved);
  std::printf("Global setup:\n");
  std::printf("  version: %s\n", versionText(host.version()).c_str());
  std::printf("  out_flags: %s %s\n", hex(static_cast<A_u_long>(host.outFlags()), 8).c_str(),
              flagNames(static_cast<A_u_long>(host.outFlags()), kOutFlags).c_str());
  std::printf("  out_flags2: %s %s\n", hex(static_cast<A_u_long>(host.outFlags2()), 8).c_str(),
              flagNames(static_cast<A_u_long>(host.outFlags2()), kOutFlags2).c_str());
  std::string about;
  const PF_Err err = host.about(&about);
  // A plain runtime_error, not a UsageError: the command line was right, so runGuarded returns 1.
  if (err != PF_Err_NONE) throw std::runtime_error("the plug-in failed the about request with error " + errorName(err));
  std::printf("About:\n");
  if (about.empty()) std::printf("  (no about text)\n");
  else printIndented(about);
  printParameters(host.definitions());
  return 0;
}

}  // namespace

// runGuarded drops argv[0], so info sees only the options.
int runInfoCommand(int argc, char** argv) { return runGuarded("info", info, argc, argv); }

}  // namespace pvh
