// The property lists, read back byte by byte against their documented layout.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "AE_Effect.h"
#include "PiPL.h"
#include "PiPLSources.h"

// Parses the generated property lists and compares them with fixed values, with what EffectMain
// reports at global setup, and with the two text forms of the same lists. PiplReader moves a
// cursor through the bytes, so its calls must follow the order of the list. readList does this for
// a whole list, checks what is common to the platforms and returns the version and flags for the
// tests to judge. The script tests go the other way and turn hex text back into bytes.
extern "C" PF_Err EffectMain(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                             PF_LayerDef* output, void* extra);

namespace {

#ifdef PV2_TEST_WINDOWS
// Selects the list that global setup is compared with, as the two little-endian lists carry
// different versions, 0x92004 for Windows and 0x93004 otherwise.
constexpr bool kWindows = true;
#else
constexpr bool kWindows = false;
#endif

using Bytes = std::vector<unsigned char>;

// Reads the list with the given byte order, failing the test on any departure from the layout.
class PiplReader {
 public:
  PiplReader(const Bytes& bytes, bool bigEndian) : bytes_(bytes), bigEndian_(bigEndian) {}

  // Takes up to four bytes, the most that fit the result. On a short list it records a failure and
  // moves to the end, so that later reads fail as well instead of running past the data.
  uint32_t number(int size) {
    if (at_ + size > bytes_.size()) {
      ADD_FAILURE() << "list ends early at " << at_;
      at_ = bytes_.size();
      return 0;
    }
    uint32_t v = 0;
    for (int i = 0; i < size; ++i) {
      const int shift = bigEndian_ ? 8 * (size - 1 - i) : 8 * i;
      v |= static_cast<uint32_t>(bytes_[at_ + i]) << shift;
    }
    at_ += size;
    return v;
  }

  // One property's header, then its data; returns the unpadded data and checks the padding.
  Bytes property(const char (&key)[5]) {
    // Keys are compared as numbers, so the byte order is already dealt with: a little-endian list
    // stores 8BIM as the bytes MIB8.
    EXPECT_EQ(fourCC("8BIM"), number(4)) << key;
    EXPECT_EQ(fourCC(key), number(4)) << "expected key " << key;
    EXPECT_EQ(0u, number(4)) << key;
    const uint32_t length = number(4);
    // The stored length leaves out the padding. The name takes 1 + 9 = 10 bytes, so (10 + 3) / 4 *
    // 4 = 12 and two zero bytes follow.
    const size_t padded = (length + 3) / 4 * 4;
    if (at_ + padded > bytes_.size()) {
      ADD_FAILURE() << key << " runs past the end";
      return {};
    }
    Bytes data(bytes_.begin() + at_, bytes_.begin() + at_ + length);
    for (size_t i = length; i < padded; ++i) EXPECT_EQ(0, bytes_[at_ + i]) << key << " padding";
    at_ += padded;
    return data;
  }

  uint32_t value(const Bytes& data) const {
    uint32_t v = 0;
    for (size_t i = 0; i < data.size(); ++i) {
      const size_t shift = bigEndian_ ? 8 * (data.size() - 1 - i) : 8 * i;
      v |= static_cast<uint32_t>(data[i]) << shift;
    }
    return v;
  }

  bool atEnd() const { return at_ == bytes_.size(); }

  static uint32_t fourCC(const char (&k)[5]) { return static_cast<uint32_t>(PF_FourCC(k[0], k[1], k[2], k[3])); }

 private:
  // Held by reference: the bytes must outlive the reader. A temporary passed to readList lives
  // until that call returns, which is long enough.
  const Bytes& bytes_;
  bool bigEndian_;
  size_t at_ = 0;
};

Bytes lengthPrefixed(const std::string& text) {
  const std::string prefixed = std::string(1, static_cast<char>(text.size())) + text;
  return Bytes(prefixed.begin(), prefixed.end());
}

struct ListValues {
  uint32_t version, outFlags, outFlags2;
};

ListValues readList(const Bytes& bytes, bool bigEndian, const char (&codeKey)[5]) {
  PiplReader r(bytes, bigEndian);
  EXPECT_EQ(1u, r.number(2));
  EXPECT_EQ(0u, r.number(4));
  EXPECT_EQ(12u, r.number(4));
  const Bytes kind = r.property("kind");
  EXPECT_EQ(4u, kind.size());
  EXPECT_EQ(0x65464B54u, r.value(kind));
  EXPECT_EQ(lengthPrefixed("Pelvane 2"), r.property("name"));
  EXPECT_EQ(lengthPrefixed("Vornhalt"), r.property("catg"));
  // The array size includes the terminating zero, so the property must hold 11 bytes, not 10.
  const char entry[] = "EffectMain";
  EXPECT_EQ(Bytes(entry, entry + sizeof entry), r.property(codeKey));
  const Bytes pvr = r.property("ePVR");
  EXPECT_EQ(4u, pvr.size());
  // Two 16-bit numbers, each in the byte order of the list. Read as one 32-bit number, the first
  // half would be the low part in a little-endian list but the high part in a big-endian one.
  EXPECT_EQ(2u, r.value(Bytes(pvr.begin(), pvr.begin() + 2)));
  EXPECT_EQ(0u, r.value(Bytes(pvr.begin() + 2, pvr.end())));
  const Bytes svr = r.property("eSVR");
  EXPECT_EQ(4u, svr.size());
  EXPECT_EQ(13u, r.value(Bytes(svr.begin(), svr.begin() + 2)));
  EXPECT_EQ(25u, r.value(Bytes(svr.begin() + 2, svr.end())));
  const Bytes ver = r.property("eVER");
  const Bytes inf = r.property("eINF");
  EXPECT_EQ(Bytes({0, 0}), inf);
  const Bytes glo = r.property("eGLO");
  const Bytes gl2 = r.property("eGL2");
  EXPECT_EQ(lengthPrefixed("VHPV2"), r.property("eMNA"));
  const Bytes fl = r.property("aeFL");
  EXPECT_EQ(4u, fl.size());
  EXPECT_EQ(8u, r.value(fl));
  EXPECT_TRUE(r.atEnd());
  // value() accepts shorter data without complaint, so the sizes are checked separately.
  EXPECT_EQ(4u, ver.size());
  EXPECT_EQ(4u, glo.size());
  EXPECT_EQ(4u, gl2.size());
  return {r.value(ver), r.value(glo), r.value(gl2)};
}

TEST(ResourcesPipl, WindowsListsFollowTheLayout) {
  for (bool windows : {false, true}) {
    const Bytes bytes = pv2PiplBytes(windows);
    const ListValues v = readList(bytes, false, "8664");
    EXPECT_EQ(windows ? 0x92004u : 0x93004u, v.version);
    EXPECT_EQ(0x04000000u, v.outFlags);
    EXPECT_EQ(0x08021408u, v.outFlags2);
  }
}

TEST(ResourcesPipl, FirstBytesAreLittleEndian) {
  const Bytes b = pv2PiplBytes(true);
  // Written out by hand to pin the byte order without the reader: a 2-byte 1, a 4-byte 0, the
  // count 12, then the first vendor and key, both reversed.
  const Bytes start = {0x01, 0x00, 0, 0, 0, 0, 0x0C, 0, 0, 0, 'M', 'I', 'B', '8', 'd', 'n', 'i', 'k'};
  ASSERT_GE(b.size(), start.size());
  EXPECT_EQ(start, Bytes(b.begin(), b.begin() + start.size()));
}

TEST(ResourcesPipl, MacListIsBigEndianWithTheIntelCodeProperty) {
  const ListValues v = readList(pv2PiplBytesMac(), true, "mi64");
  EXPECT_EQ(0x93004u, v.version);
  EXPECT_EQ(0x04000000u, v.outFlags);
  EXPECT_EQ(0x08021408u, v.outFlags2);
}

TEST(ResourcesPipl, AgreesWithGlobalSetup) {
  PF_InData in;
  std::memset(&in, 0, sizeof in);
  in.appl_id = PF_ApplId_AfterEffects;
  PF_OutData out;
  std::memset(&out, 0, sizeof out);
  ASSERT_EQ(PF_Err_NONE, EffectMain(PF_Cmd_GLOBAL_SETUP, &in, &out, nullptr, nullptr, nullptr));
  const ListValues v = readList(pv2PiplBytes(kWindows), false, "8664");
  EXPECT_EQ(out.my_version, v.version);
  EXPECT_EQ(static_cast<uint32_t>(out.out_flags), v.outFlags);
  EXPECT_EQ(static_cast<uint32_t>(out.out_flags2), v.outFlags2);
}

// The resource script's 16-bit words, stored little-endian, give back the Windows list.
TEST(ResourcesPipl, ResourceScriptCarriesTheWindowsList) {
  const std::string script = pv2ResourceScript();
  ASSERT_EQ(0u, script.rfind("//", 0));
  const size_t begin = script.find("16000 PIPL");
  ASSERT_NE(std::string::npos, begin);
  // Searching from the resource's own line keeps a BEGIN in the text before it from being taken
  // for the start of the data.
  const size_t open = script.find("BEGIN", begin);
  const size_t close = script.find("END", open);
  ASSERT_NE(std::string::npos, close);
  std::string words = script.substr(open + 5, close - open - 5);
  for (char& c : words)
    if (c == ',') c = ' ';
  std::istringstream in(words);
  Bytes bytes;
  std::string word;
  while (in >> word) {
    const unsigned long w = std::stoul(word, nullptr, 16);
    bytes.push_back(static_cast<unsigned char>(w & 0xFF));
    bytes.push_back(static_cast<unsigned char>(w >> 8));
  }
  EXPECT_EQ(pv2PiplBytes(true), bytes);
}

TEST(ResourcesPipl, RezSourceCarriesTheMacList) {
  const std::string source = pv2RezSource();
  ASSERT_NE(std::string::npos, source.find("data 'PiPL' (16000) {"));
  Bytes bytes;
  for (size_t at = source.find("$\""); at != std::string::npos; at = source.find("$\"", at)) {
    const size_t end = source.find('"', at + 2);
    // Two digits make one byte. The extra step at the end of the body and the loop's own step
    // together pass both, while a space passes just one character.
    for (size_t i = at + 2; i + 1 < end; ++i) {
      if (source[i] == ' ') continue;
      bytes.push_back(static_cast<unsigned char>(std::stoul(source.substr(i, 2), nullptr, 16)));
      ++i;
    }
    at = end + 1;
  }
  EXPECT_EQ(pv2PiplBytesMac(), bytes);
}

TEST(ResourcesPipl, InfoPlistTakesTheIdentity) {
  // The version placeholder appears twice, so replacing the first occurrence alone would fail.
  const std::string plist =
      pv2InfoPlist("<string>@PV2_BUNDLE_EXECUTABLE@</string><string>@PV2_VERSION_STRING@</string>"
                   "<string>@PV2_DISPLAY_NAME@</string><string>@PV2_VERSION_STRING@</string>");
  EXPECT_EQ("<string>Pelvane2</string><string>1.2.6</string><string>Pelvane 2</string><string>1.2.6</string>", plist);
}

}  // namespace
