// Reads what the host's loader sees in a Windows module file: the names it exports, the DLLs
// it imports and its resources, straight from the file's bytes.
#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace pvtest {

struct PeError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class PeFile {
 public:
  // Throws PeError when the file cannot be read or is not a 64-bit PE image.
  explicit PeFile(const std::string& path);

  std::vector<std::string> exportedNames() const;
  std::vector<std::string> importedDlls() const;
  // The data of the resource of the given string type and numeric id (first language);
  // throws PeError when there is none.
  std::vector<unsigned char> resource(const std::string& type, uint16_t id) const;

 private:
  struct Section {
    uint32_t virtualAddress, virtualSize, rawOffset, rawSize;
  };
  uint16_t u16(size_t offset) const;
  uint32_t u32(size_t offset) const;
  size_t offsetOf(uint32_t rva) const;
  std::string textAt(uint32_t rva) const;
  uint32_t directoryRva(int index, uint32_t* size = nullptr) const;

  std::vector<unsigned char> bytes_;
  std::vector<Section> sections_;
  size_t directories_ = 0;
  uint32_t directoryCount_ = 0;
};

}  // namespace pvtest
