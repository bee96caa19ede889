/*
 * Loads a whole 64-bit PE image into memory and answers queries by walking its tables. The
 * constructor checks the signatures, then records the sections and where the data directories lie.
 * A query takes an address from directoryRva, turns it into a file offset with offsetOf, and reads
 * fields through u16 and u32, which throw PeError past the end of the bytes. Queries change no
 * members, so their order does not matter.
 */
#include "pe_file.h"

#include <fstream>
#include <iterator>

namespace pvtest {

namespace {

constexpr int kExportDirectory = 0;
constexpr int kImportDirectory = 1;
constexpr int kResourceDirectory = 2;
constexpr uint16_t kPe32Plus = 0x20B;

}  // namespace

PeFile::PeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw PeError("cannot read " + path);
  bytes_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  // The size test comes first because it protects both the two byte reads here and the header
  // offset read at 0x3C.
  if (bytes_.size() < 0x40 || bytes_[0] != 'M' || bytes_[1] != 'Z') throw PeError(path + " is not a PE file");
  const size_t pe = u32(0x3C);
  if (u32(pe) != 0x00004550) throw PeError(path + " has no PE signature");
  const size_t fileHeader = pe + 4;
  const uint16_t sectionCount = u16(fileHeader + 2);
  const uint16_t optionalSize = u16(fileHeader + 16);
  const size_t optional = fileHeader + 20;
  if (u16(optional) != kPe32Plus) throw PeError(path + " is not a 64-bit image");
  directoryCount_ = u32(optional + 108);
  directories_ = optional + 112;
  // The section table follows the optional header, whose length is taken from the file header
  // because it can vary.
  const size_t table = optional + optionalSize;
  for (uint16_t i = 0; i < sectionCount; ++i) {
    const size_t s = table + 40u * i;
    // The on-disk order differs from the order of Section's fields, hence the offsets 12, 8, 20,
    // 16.
    sections_.push_back({u32(s + 12), u32(s + 8), u32(s + 20), u32(s + 16)});
  }
}

uint16_t PeFile::u16(size_t offset) const {
  if (offset + 2 > bytes_.size()) throw PeError("PE file truncated");
  // Low byte first: 0x0B then 0x02 gives 0x20B.
  return static_cast<uint16_t>(bytes_[offset] | (bytes_[offset + 1] << 8));
}

uint32_t PeFile::u32(size_t offset) const {
  if (offset + 4 > bytes_.size()) throw PeError("PE file truncated");
  return static_cast<uint32_t>(bytes_[offset]) | (static_cast<uint32_t>(bytes_[offset + 1]) << 8) |
         (static_cast<uint32_t>(bytes_[offset + 2]) << 16) | (static_cast<uint32_t>(bytes_[offset + 3]) << 24);
}

size_t PeFile::offsetOf(uint32_t rva) const {
  for (const Section& s : sections_) {
    const uint32_t extent = s.virtualSize > s.rawSize ? s.virtualSize : s.rawSize;
    if (rva >= s.virtualAddress && rva < s.virtualAddress + extent) {
      // With a section at address 0x1000 and raw offset 0x400, address 0x1010 becomes offset
      // 0x410.
      const size_t offset = s.rawOffset + (rva - s.virtualAddress);
      // Leaving the loop leads to the throw below, so an offset beyond the file fails like an
      // unmapped address.
      if (offset >= bytes_.size()) break;
      return offset;
    }
  }
  throw PeError("address outside every section of the PE file");
}

std::string PeFile::textAt(uint32_t rva) const {
  std::string text;
  for (size_t at = offsetOf(rva); at < bytes_.size() && bytes_[at] != 0; ++at) text += static_cast<char>(bytes_[at]);
  return text;
}

uint32_t PeFile::directoryRva(int index, uint32_t* size) const {
  // Callers treat 0 as an absent directory; *size is left untouched in this case.
  if (static_cast<uint32_t>(index) >= directoryCount_) return 0;
  if (size != nullptr) *size = u32(directories_ + 8u * index + 4);
  return u32(directories_ + 8u * index);
}

std::vector<std::string> PeFile::exportedNames() const {
  std::vector<std::string> names;
  const uint32_t rva = directoryRva(kExportDirectory);
  if (rva == 0) return names;
  const size_t directory = offsetOf(rva);
  const uint32_t count = u32(directory + 24);
  const uint32_t nameTable = u32(directory + 32);
  // The name table holds 4-byte addresses, each needing its own translation. With a count of zero
  // the table address is never translated.
  for (uint32_t i = 0; i < count; ++i) names.push_back(textAt(u32(offsetOf(nameTable) + 4u * i)));
  return names;
}

std::vector<std::string> PeFile::importedDlls() const {
  std::vector<std::string> dlls;
  const uint32_t rva = directoryRva(kImportDirectory);
  if (rva == 0) return dlls;
  // The directory's size is not consulted; a descriptor with a zero name field ends the list.
  for (size_t entry = offsetOf(rva);; entry += 20) {
    const uint32_t name = u32(entry + 12);
    if (name == 0) break;
    dlls.push_back(textAt(name));
  }
  return dlls;
}

std::vector<unsigned char> PeFile::resource(const std::string& type, uint16_t id) const {
  const uint32_t base = directoryRva(kResourceDirectory);
  if (base == 0) throw PeError("the module has no resources");
  // Offsets inside the resource tree count from this root, while the data itself is located by an
  // image address.
  const size_t root = offsetOf(base);
  // Entries of one directory: named ones first (high bit of the name field), then by id.
  auto findEntry = [&](size_t directory, auto matches) -> uint32_t {
    const uint16_t named = u16(directory + 12);
    const uint16_t numbered = u16(directory + 14);
    for (uint32_t i = 0; i < static_cast<uint32_t>(named) + numbered; ++i) {
      const size_t entry = directory + 16 + 8u * i;
      if (matches(u32(entry))) return u32(entry + 4);
    }
    throw PeError("resource " + type + " " + std::to_string(id) + " not found");
  };
  auto nameIs = [&](uint32_t field) {
    // A clear high bit marks a numeric id, which can't match a string type.
    if ((field & 0x80000000u) == 0) return false;
    const size_t at = root + (field & 0x7FFFFFFFu);
    const uint16_t length = u16(at);
    // The length counts 16-bit units, so it is compared with the characters of type; the match is
    // case-sensitive.
    if (length != type.size()) return false;
    for (uint16_t i = 0; i < length; ++i)
      if (u16(at + 2 + 2u * i) != static_cast<unsigned char>(type[i])) return false;
    return true;
  };
  const uint32_t typeEntry = findEntry(root, nameIs);
  if ((typeEntry & 0x80000000u) == 0) throw PeError("malformed resource type directory");
  // Named entries have the high bit set, so they can't equal a 16-bit id.
  const uint32_t idEntry = findEntry(root + (typeEntry & 0x7FFFFFFFu), [&](uint32_t field) { return field == id; });
  if ((idEntry & 0x80000000u) == 0) throw PeError("malformed resource id directory");
  const uint32_t languageEntry = findEntry(root + (idEntry & 0x7FFFFFFFu), [](uint32_t) { return true; });
  // The tree ends at this third level: a set high bit would mean another directory instead of a
  // data entry.
  if ((languageEntry & 0x80000000u) != 0) throw PeError("malformed resource language directory");
  const size_t data = root + languageEntry;
  const uint32_t dataRva = u32(data);
  const uint32_t size = u32(data + 4);
  const size_t offset = offsetOf(dataRva);
  // offsetOf vouches only for the first byte, so the end is checked before the range is copied.
  if (offset + size > bytes_.size()) throw PeError("resource data outside the file");
  return std::vector<unsigned char>(bytes_.begin() + static_cast<long>(offset),
                                    bytes_.begin() + static_cast<long>(offset + size));
}

}  // namespace pvtest
