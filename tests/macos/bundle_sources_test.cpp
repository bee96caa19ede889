// The macOS bundle cannot be built here, but the two sources the build puts into it are made on
// every machine: the resource source that Rez compiles into Contents/Resources and the bundle's
// Info.plist. What they say must be what the macOS module itself reports to the host.
#include <algorithm>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "host_test.h"

namespace {

std::string readBuildFile(const std::string& name) {
  // Binary mode keeps the bytes as the build wrote them. A file that cannot be opened throws, so a
  // missing build product fails the test instead of passing as empty text.
  std::ifstream in(std::string(PV2_BUILD_DIR) + "/resources/" + name, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read the generated " + name);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The bytes of data 'PiPL' (16000) in a Rez source: $"..." lines of hexadecimal pairs.
std::vector<unsigned char> rezBytes(const std::string& source) {
  const size_t open = source.find("data 'PiPL' (16000) {");
  if (open == std::string::npos) throw std::runtime_error("no data 'PiPL' (16000) in the Rez source");
  const size_t close = source.find("};", open);
  std::vector<unsigned char> bytes;
  const std::regex line("\\$\"([0-9A-Fa-f ]*)\"");
  // The search is limited to this one resource, so quoted hexadecimal elsewhere in the source is
  // not taken in.
  const std::string body = source.substr(open, close - open);
  for (auto it = std::sregex_iterator(body.begin(), body.end(), line); it != std::sregex_iterator(); ++it) {
    std::string hex = (*it)[1].str();
    hex.erase(std::remove(hex.begin(), hex.end(), ' '), hex.end());
    // Spaces were removed first, so the digits are read in pairs whatever their grouping: "3842
    // 494D" gives 0x38, 0x42, 0x49, 0x4D. A pair cannot span two quoted lines, and an odd last
    // digit is dropped.
    for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(static_cast<unsigned char>(std::stoul(hex.substr(i, 2), nullptr, 16)));
  }
  return bytes;
}

// Reads four bytes with the highest first. The at() calls throw when the list ends early.
uint32_t be32(const std::vector<unsigned char>& b, size_t at) {
  return (static_cast<uint32_t>(b.at(at)) << 24) | (static_cast<uint32_t>(b.at(at + 1)) << 16) |
         (static_cast<uint32_t>(b.at(at + 2)) << 8) | static_cast<uint32_t>(b.at(at + 3));
}

struct Property {
  std::string key;
  std::vector<unsigned char> data;
};

// Walks the list from its 10-byte header, whose last four bytes give the number of properties.
// Each property is a 4-byte vendor, a 4-byte key, four bytes not examined here, a 4-byte length at
// offset 12 and the data from offset 16.
std::vector<Property> properties(const std::vector<unsigned char>& list) {
  if (list.size() < 10 || list[0] != 0 || list[1] != 1) throw std::runtime_error("not a big-endian property list");
  std::vector<Property> out;
  size_t at = 10;
  for (uint32_t i = 0, n = be32(list, 6); i < n; ++i) {
    if (std::string(list.begin() + static_cast<long>(at), list.begin() + static_cast<long>(at + 4)) != "8BIM")
      throw std::runtime_error("property without vendor 8BIM");
    Property p;
    p.key.assign(list.begin() + static_cast<long>(at + 4), list.begin() + static_cast<long>(at + 8));
    const uint32_t length = be32(list, at + 12);
    at += 16;
    p.data.assign(list.begin() + static_cast<long>(at), list.begin() + static_cast<long>(at + length));
    // Data is padded to a multiple of four while the length counts it without padding: a length of
    // 5 moves on by 8. Skipping the padding is what brings the next vendor code into place.
    at += (length + 3) / 4 * 4;
    out.push_back(p);
  }
  // The walk must end exactly at the last byte, which catches a wrong count or length that the
  // vendor check did not.
  if (at != list.size()) throw std::runtime_error("bytes after the last property");
  return out;
}

std::string pascalText(const std::vector<unsigned char>& d) {
  // The first byte holds the text length. Bytes after the text are allowed, since the data may
  // carry padding, but the text may not run past the end.
  if (d.empty() || d[0] + 1u > d.size()) throw std::runtime_error("bad length-prefixed string");
  return std::string(d.begin() + 1, d.begin() + 1 + d[0]);
}

// The <string> after <key>key</key> in a property list file; empty when absent.
std::string plistString(const std::string& plist, const std::string& key) {
  // The key goes into the pattern unescaped, so it must hold no characters special to a regular
  // expression. The value is returned as written in the file, without decoding entities.
  const std::regex entry("<key>" + key + "</key>\\s*<string>([^<]*)</string>");
  std::smatch m;
  return std::regex_search(plist, m, entry) ? m[1].str() : std::string();
}

class MacBundleSources : public pvtest::HostTest {};

TEST_F(MacBundleSources, RezSourceListsWhatTheModuleRegistersAndReports) {
  const std::vector<Property> list = properties(rezBytes(readBuildFile("Pelvane2PiPL.r")));
  std::vector<std::string> keys;
  for (const Property& p : list) keys.push_back(p.key);
  // The code property of 64-bit x86 macOS takes the place of the Windows one.
  ASSERT_EQ(keys, (std::vector<std::string>{"kind", "name", "catg", "mi64", "ePVR", "eSVR", "eVER", "eINF", "eGLO",
                                            "eGL2", "eMNA", "aeFL"}));
  // The order of keys was pinned first because the checks below pick properties by position:
  // list[3] is the entry point only while "mi64" stands fourth.
  pvh::Host& h = makeHost(pvtest::Variant::Mac);
  const pvh::Registration& r = h.registration();
  ASSERT_TRUE(r.called);
  EXPECT_EQ(static_cast<A_long>(be32(list[0].data, 0)), r.kind);
  EXPECT_EQ(pascalText(list[1].data), r.name);
  EXPECT_EQ(pascalText(list[2].data), r.category);
  // The text is read up to its first zero byte, so this property has to carry its terminator.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(list[3].data.data())), r.entryPoint);
  // Two 16-bit numbers with the high byte first, major then minor. Both high bytes are expected to
  // be zero.
  EXPECT_EQ(list[5].data, (std::vector<unsigned char>{0, static_cast<unsigned char>(r.apiMajor), 0,
                                                      static_cast<unsigned char>(r.apiMinor)}));
  EXPECT_EQ(be32(list[6].data, 0), h.version());
  EXPECT_EQ(h.version(), 0x93004u);
  EXPECT_EQ(be32(list[8].data, 0), static_cast<uint32_t>(h.outFlags()));
  EXPECT_EQ(be32(list[9].data, 0), static_cast<uint32_t>(h.outFlags2()));
  EXPECT_EQ(pascalText(list[10].data), r.matchName);
  EXPECT_EQ(static_cast<A_long>(be32(list[11].data, 0)), r.reserved);
}

TEST_F(MacBundleSources, InfoPlistNamesTheEffectBundleAndTheModulesRelease) {
  const std::string plist = readBuildFile("Info.plist");
  pvh::Host& h = makeHost(pvtest::Variant::Mac);
  const A_u_long v = h.version();
  // The packed version 0x93004 splits into 1 from bit 19 up, 2 from bits 15 to 18 and 6 from bits
  // 11 to 14, which gives "1.2.6". The remaining 4 is the build number and does not appear in the
  // release text.
  const std::string release = std::to_string(PF_Version_VERS(v)) + "." + std::to_string(PF_Version_SUBVERS(v)) +
                              "." + std::to_string(PF_Version_BUGVERS(v));
  // The literal pins the module's own version, while the next checks tie the property list to the
  // module. A change on either side alone therefore fails.
  EXPECT_EQ(release, "1.2.6");
  EXPECT_EQ(plistString(plist, "CFBundleShortVersionString"), release);
  EXPECT_EQ(plistString(plist, "CFBundleVersion"), release);
  EXPECT_EQ(plistString(plist, "CFBundlePackageType"), "eFKT");
  EXPECT_EQ(plistString(plist, "CFBundleSignature"), "FXTC");
  // The bundle's executable is Contents/MacOS/Pelvane2, as the macOS build names it.
  EXPECT_EQ(plistString(plist, "CFBundleExecutable"), "Pelvane2");
  EXPECT_EQ(plistString(plist, "CFBundleName"), h.registration().name);
  EXPECT_NE(plist.find("<!DOCTYPE plist"), std::string::npos);
}

}  // namespace
