/*
 * Builds the property list as bytes in memory. Both public functions go through buildPipl and
 * differ in byte order, entry-point key and the variant whose version is recorded. The order of
 * calls on the one PiplWriter is the order of the bytes. Its byte-order flag governs the integers,
 * four-letter keys included, while text is copied as it stands.
 */
#include "PiPL.h"

#include <cstdint>
#include <cstring>

#include "PV2Identity.h"

namespace {

// The parameter type admits four characters plus the terminating zero, so a literal of another
// length does not compile.
constexpr uint32_t fourCC(const char (&code)[5]) {
  return static_cast<uint32_t>(PF_FourCC(code[0], code[1], code[2], code[3]));
}

class PiplWriter {
 public:
  explicit PiplWriter(bool bigEndian) : bigEndian_(bigEndian) {}

  void u16(uint32_t v) { put(v, 2); }
  void u32(uint32_t v) { put(v, 4); }

  // One property: vendor, key, id 0, data length, then the data padded to four bytes.
  void property(uint32_t key, const std::vector<unsigned char>& data) {
    u32(fourCC("8BIM"));
    u32(key);
    u32(0);
    // The length counts the data without its padding: 5 bytes of data record 5 but occupy 8.
    u32(static_cast<uint32_t>(data.size()));
    bytes_.insert(bytes_.end(), data.begin(), data.end());
    bytes_.insert(bytes_.end(), (4 - data.size() % 4) % 4, 0);
  }

  std::vector<unsigned char> number(uint32_t v, int size) const {
    std::vector<unsigned char> out;
    for (int i = 0; i < size; ++i) {
      // For 0x1234 in two bytes, big-endian shifts by 8 then 0 and gives 12 34; little-endian
      // shifts by 0 then 8 and gives 34 12.
      const int shift = bigEndian_ ? 8 * (size - 1 - i) : 8 * i;
      out.push_back(static_cast<unsigned char>((v >> shift) & 0xFF));
    }
    return out;
  }
  // Each half is byte-ordered on its own and major comes first either way, so a little-endian
  // pair16(2, 0) gives 02 00 00 00.
  std::vector<unsigned char> pair16(uint32_t major, uint32_t minor) const {
    std::vector<unsigned char> out = number(major, 2);
    const std::vector<unsigned char> low = number(minor, 2);
    out.insert(out.end(), low.begin(), low.end());
    return out;
  }
  static std::vector<unsigned char> lengthPrefixed(const char* text) {
    const size_t length = std::strlen(text);
    std::vector<unsigned char> out(length + 1);
    // The length has a single byte, so the text must not exceed 255 bytes.
    out[0] = static_cast<unsigned char>(length);
    std::memcpy(out.data() + 1, text, length);
    return out;
  }
  static std::vector<unsigned char> zeroTerminated(const char* text) {
    return std::vector<unsigned char>(text, text + std::strlen(text) + 1);
  }

  std::vector<unsigned char> take() { return std::move(bytes_); }

 private:
  void put(uint32_t v, int size) {
    const std::vector<unsigned char> b = number(v, size);
    bytes_.insert(bytes_.end(), b.begin(), b.end());
  }

  bool bigEndian_;
  std::vector<unsigned char> bytes_;
};

std::vector<unsigned char> buildPipl(bool bigEndian, uint32_t codeKey, bool windowsDeliverable) {
  PiplWriter w(bigEndian);
  w.u16(1);   // reserved
  w.u32(0);   // list version
  // Must equal the number of property() calls below; change both together.
  w.u32(12);  // property count
  w.property(fourCC("kind"), w.number(static_cast<uint32_t>(PV2_KIND), 4));
  w.property(fourCC("name"), PiplWriter::lengthPrefixed(PV2_DISPLAY_NAME));
  w.property(fourCC("catg"), PiplWriter::lengthPrefixed(PV2_CATEGORY));
  w.property(codeKey, PiplWriter::zeroTerminated(PV2_ENTRY_POINT));
  w.property(fourCC("ePVR"), w.pair16(2, 0));
  w.property(fourCC("eSVR"), w.pair16(PV2_API_MAJOR, PV2_API_MINOR));
  w.property(fourCC("eVER"), w.number(pv2Version(windowsDeliverable), 4));
  w.property(fourCC("eINF"), w.number(0, 2));
  w.property(fourCC("eGLO"), w.number(static_cast<uint32_t>(PV2_OUT_FLAGS), 4));
  w.property(fourCC("eGL2"), w.number(static_cast<uint32_t>(PV2_OUT_FLAGS2), 4));
  w.property(fourCC("eMNA"), PiplWriter::lengthPrefixed(PV2_MATCH_NAME));
  w.property(fourCC("aeFL"), w.number(static_cast<uint32_t>(PV2_RESERVED_INFO), 4));
  return w.take();
}

}  // namespace

std::vector<unsigned char> pv2PiplBytes(bool windowsDeliverable) {
  return buildPipl(false, fourCC("8664"), windowsDeliverable);
}

std::vector<unsigned char> pv2PiplBytesMac() { return buildPipl(true, fourCC("mi64"), false); }
