// The Windows deliverable as the host finds it on disk, before and while it loads it: the
// export table, the DLLs it needs, the PIPL resource 16000, and the identity the loaded module
// reports. Built for Windows only; the program is empty elsewhere.
#ifdef _WIN32
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "host_test.h"
#include "pe_file.h"
#ifdef PV2_WINDOWS_TESTS_HAVE_CODE
#include "PiPL.h"
#endif

namespace {

// Examines the built Windows module from the outside: its exports, its imports and its PIPL
// resource, first through a PE parser and then through the system's resource functions. The
// resource is compared byte for byte with the words of the generated script. The last test splits
// it into properties and checks them against what the module registers and reports once a host has
// loaded it. The helpers throw on malformed input, which the test framework turns into a failure
// of the running test.
constexpr uint16_t kPiplId = 16000;

const std::string kDeliverable = PVHOST_DEFAULT_PLUGIN_WIN;

// The words of the generated resource script, as the resource compiler stores them.
std::vector<unsigned char> resourceScriptBytes() {
  std::ifstream in(PV2_BUILD_DIR "/resources/Pelvane2.rc");
  if (!in) throw std::runtime_error("cannot read the generated resource script");
  std::stringstream text;
  text << in.rdbuf();
  const std::string script = text.str();
  const size_t begin = script.find("BEGIN");
  const size_t end = script.find("END", begin);
  if (begin == std::string::npos || end == std::string::npos) throw std::runtime_error("no BEGIN/END block");
  const std::string body = script.substr(begin + 5, end - begin - 5);
  std::vector<unsigned char> bytes;
  // Matches just the digits, so commas, spaces and any suffix after a word are passed over.
  const std::regex word("0x([0-9A-Fa-f]{1,4})");
  for (auto it = std::sregex_iterator(body.begin(), body.end(), word); it != std::sregex_iterator(); ++it) {
    const unsigned long value = std::stoul((*it)[1].str(), nullptr, 16);
    bytes.push_back(static_cast<unsigned char>(value & 0xFF));
    bytes.push_back(static_cast<unsigned char>(value >> 8));
  }
  return bytes;
}

std::string lower(std::string s) {
  // The parameter is an unsigned char because tolower is undefined for negative values, which a
  // plain char can hold.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// One property of a little-endian property list.
struct Property {
  std::string key;
  std::vector<unsigned char> data;
};

// Uses at(), so a list that is cut short throws instead of reading past its end.
uint32_t le32(const std::vector<unsigned char>& b, size_t at) {
  return static_cast<uint32_t>(b.at(at)) | (static_cast<uint32_t>(b.at(at + 1)) << 8) |
         (static_cast<uint32_t>(b.at(at + 2)) << 16) | (static_cast<uint32_t>(b.at(at + 3)) << 24);
}

std::string fourCharCode(uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

std::vector<Property> properties(const std::vector<unsigned char>& list) {
  std::vector<Property> out;
  // The count follows a 2-byte and a 4-byte field, which puts it at offset 6 and the first
  // property at 10. Each property has a 16-byte header: vendor, key, a field not read here, and
  // length. With 10 bytes of data the cursor moves on by 16 + 12 = 28.
  const uint32_t count = le32(list, 6);
  size_t at = 10;
  for (uint32_t i = 0; i < count; ++i) {
    if (fourCharCode(le32(list, at)) != "8BIM") throw std::runtime_error("property without vendor 8BIM");
    Property p;
    p.key = fourCharCode(le32(list, at + 4));
    const uint32_t length = le32(list, at + 12);
    at += 16;
    if (at + length > list.size()) throw std::runtime_error("property " + p.key + " runs past the list");
    p.data.assign(list.begin() + static_cast<long>(at), list.begin() + static_cast<long>(at + length));
    at += (length + 3) / 4 * 4;
    out.push_back(p);
  }
  // Stopping exactly at the end proves that the count, the lengths and the padding agree with each
  // other.
  if (at != list.size()) throw std::runtime_error("bytes after the last property");
  return out;
}

std::string pascalText(const std::vector<unsigned char>& d) {
  // The length byte counts the text without itself: five letters need six bytes.
  if (d.empty() || d[0] + 1u > d.size()) throw std::runtime_error("bad length-prefixed string");
  return std::string(d.begin() + 1, d.begin() + 1 + d[0]);
}

}  // namespace

TEST(WindowsModuleFile, ExportsExactlyTheTwoEntryPoints) {
  std::vector<std::string> names = pvtest::PeFile(kDeliverable).exportedNames();
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"EffectMain", "PluginDataEntryFunction"}));
}

TEST(WindowsModuleFile, ImportsSystemDllsOnly) {
  char system[MAX_PATH] = {};
  ASSERT_GT(GetSystemDirectoryA(system, MAX_PATH), 0u);
  const std::vector<std::string> dlls = pvtest::PeFile(kDeliverable).importedDlls();
  // An empty import list would let the loop below pass without checking anything.
  ASSERT_FALSE(dlls.empty());
  for (const std::string& dll : dlls) {
    EXPECT_EQ(lower(dll).rfind("lib", 0), std::string::npos) << dll << " is a toolchain runtime, not a system DLL";
    const std::string path = std::string(system) + "\\" + dll;
    EXPECT_NE(GetFileAttributesA(path.c_str()), INVALID_FILE_ATTRIBUTES) << dll << " is not in " << system;
  }
}

TEST(WindowsModuleFile, PiplResourceIsTheGeneratedListByteForByte) {
  const std::vector<unsigned char> inFile = pvtest::PeFile(kDeliverable).resource("PIPL", kPiplId);
  EXPECT_EQ(inFile, resourceScriptBytes());
#ifdef PV2_WINDOWS_TESTS_HAVE_CODE
  // Where the plug-in's code is linked in, the resource is also held against the list builder
  // itself, so a stale script in the build directory can't hide a difference.
  EXPECT_EQ(inFile, pv2PiplBytes(true));
#endif
}

// The host reads the list with the resource functions of the system, from the module mapped
// as data: no code of the module runs.
TEST(WindowsModuleFile, ResourceFunctionsFindTheSameList) {
  HMODULE module = LoadLibraryExA(kDeliverable.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(module, nullptr) << "error " << GetLastError();
  HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(kPiplId), "PIPL");
  ASSERT_NE(found, nullptr);
  const DWORD size = SizeofResource(module, found);
  HGLOBAL loaded = LoadResource(module, found);
  ASSERT_NE(loaded, nullptr);
  const auto* data = static_cast<const unsigned char*>(LockResource(loaded));
  ASSERT_NE(data, nullptr);
  // The pointer leads into the mapped module, so the bytes are copied before FreeLibrary unmaps
  // it.
  const std::vector<unsigned char> viaSystem(data, data + size);
  FreeLibrary(module);
  EXPECT_EQ(viaSystem, pvtest::PeFile(kDeliverable).resource("PIPL", kPiplId));
}

class WindowsModuleIdentity : public pvtest::HostTest {};

// What the resource promises is what the loaded module registers and reports at global setup.
TEST_F(WindowsModuleIdentity, PiplAgreesWithRegistrationAndGlobalSetup) {
  const std::vector<Property> list = properties(pvtest::PeFile(kDeliverable).resource("PIPL", kPiplId));
  // Stops the test here if the number is wrong, because the properties are picked by fixed index
  // below. The key list that follows fixes what each index means, such as 5 for eSVR.
  ASSERT_EQ(list.size(), 12u);
  std::vector<std::string> keys;
  for (const Property& p : list) keys.push_back(p.key);
  EXPECT_EQ(keys, (std::vector<std::string>{"kind", "name", "catg", "8664", "ePVR", "eSVR", "eVER", "eINF", "eGLO",
                                            "eGL2", "eMNA", "aeFL"}));
  pvh::Host& h = makeHost(pvtest::Variant::Windows);
  const pvh::Registration& r = h.registration();
  ASSERT_TRUE(r.called);
  EXPECT_EQ(static_cast<A_long>(le32(list[0].data, 0)), r.kind);
  EXPECT_EQ(pascalText(list[1].data), r.name);
  EXPECT_EQ(pascalText(list[2].data), r.category);
  // The data ends with a zero byte. Building the string from a char pointer stops there and leaves
  // the zero out of the comparison.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(list[3].data.data())), r.entryPoint);
  // Major and minor are 16-bit little-endian numbers, so each is its low byte followed by 0. This
  // holds for values below 256.
  EXPECT_EQ(list[5].data, (std::vector<unsigned char>{static_cast<unsigned char>(r.apiMajor), 0,
                                                      static_cast<unsigned char>(r.apiMinor), 0}));
  EXPECT_EQ(le32(list[6].data, 0), h.version());
  // Resource and module could change together and still agree, so the version is also pinned to a
  // literal.
  EXPECT_EQ(h.version(), 0x92004u);
  EXPECT_EQ(le32(list[8].data, 0), static_cast<uint32_t>(h.outFlags()));
  EXPECT_EQ(le32(list[9].data, 0), static_cast<uint32_t>(h.outFlags2()));
  EXPECT_EQ(pascalText(list[10].data), r.matchName);
  EXPECT_EQ(static_cast<A_long>(le32(list[11].data, 0)), r.reserved);
}

#endif  // _WIN32
