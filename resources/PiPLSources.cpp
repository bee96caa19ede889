#include "PiPLSources.h"

#include <cstdio>
#include <vector>

#include "PV2Identity.h"
#include "PiPL.h"

namespace {

constexpr char kGeneratedNote[] = "Generated from the effect's identity by pv2_pipl_gen; do not edit.";

std::string hexWord(unsigned value) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "0x%04X", value & 0xFFFFu);
  return buf;
}

std::string hexByte(unsigned value) {
  char buf[4];
  std::snprintf(buf, sizeof buf, "%02X", value & 0xFFu);
  return buf;
}

std::string versionString(bool windowsDeliverable) {
  const A_u_long v = pv2Version(windowsDeliverable);
  return std::to_string(PF_Version_VERS(v)) + "." + std::to_string(PF_Version_SUBVERS(v)) + "." +
         std::to_string(PF_Version_BUGVERS(v));
}

void replaceAll(std::string& text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

}  // namespace

// Raw data words of a resource script are 16-bit and stored little-endian, as the list is.
std::string pv2ResourceScript() {
  const std::vector<unsigned char> bytes = pv2PiplBytes(true);
  std::string out = std::string("// ") + kGeneratedNote + "\n";
  out += std::to_string(PV2_PIPL_RESOURCE_ID) + " PIPL DISCARDABLE\nBEGIN\n";
  for (size_t i = 0; i < bytes.size(); i += 2) {
    const unsigned low = bytes[i];
    const unsigned high = i + 1 < bytes.size() ? bytes[i + 1] : 0;
    out += (i % 16 == 0) ? "  " : " ";
    out += hexWord(low | (high << 8));
    if (i + 2 < bytes.size()) out += ",";
    if (i % 16 == 14 || i + 2 >= bytes.size()) out += "\n";
  }
  out += "END\n";
  return out;
}

std::string pv2RezSource() {
  const std::vector<unsigned char> bytes = pv2PiplBytesMac();
  std::string out = std::string("/* ") + kGeneratedNote + " */\n";
  out += "data 'PiPL' (" + std::to_string(PV2_PIPL_RESOURCE_ID) + ") {\n";
  for (size_t i = 0; i < bytes.size(); i += 16) {
    out += "  $\"";
    for (size_t j = i; j < i + 16 && j < bytes.size(); ++j) {
      if (j > i && (j - i) % 2 == 0) out += " ";
      out += hexByte(bytes[j]);
    }
    out += "\"\n";
  }
  out += "};\n";
  return out;
}

std::string pv2InfoPlist(const std::string& templateText) {
  std::string out = templateText;
  replaceAll(out, "@PV2_BUNDLE_EXECUTABLE@", PV2_BUNDLE_EXECUTABLE);
  replaceAll(out, "@PV2_BUNDLE_ID@", PV2_BUNDLE_ID);
  replaceAll(out, "@PV2_DISPLAY_NAME@", PV2_DISPLAY_NAME);
  replaceAll(out, "@PV2_VERSION_STRING@", versionString(false));
  return out;
}
