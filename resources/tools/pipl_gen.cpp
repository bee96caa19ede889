// Writes the property-list sources of both deliverables:
//   pv2_pipl_gen --rc Pelvane2.rc --rez Pelvane2PiPL.r --plist-in Info.plist.in --plist Info.plist
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "PiPLSources.h"

namespace {

// Closing before the test flushes the buffer, so a write that fails only at that point is still
// reported. Binary mode keeps the line ends as generated.
bool writeFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  out.close();
  if (!out) std::cerr << "pv2_pipl_gen: cannot write " << path << "\n";
  return static_cast<bool>(out);
}

bool readFile(const std::string& path, std::string* text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::cerr << "pv2_pipl_gen: cannot read " << path << "\n";
    return false;
  }
  std::ostringstream buffer;
  buffer << in.rdbuf();
  *text = buffer.str();
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::string rc, rez, plistIn, plist;
  // Options are taken in pairs; a last option without its value is left over here and caught by
  // the parity test below.
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--rc") rc = argv[i + 1];
    else if (option == "--rez") rez = argv[i + 1];
    else if (option == "--plist-in") plistIn = argv[i + 1];
    else if (option == "--plist") plist = argv[i + 1];
    else {
      std::cerr << "pv2_pipl_gen: unknown option " << option << "\n";
      return 2;
    }
  }
  // argc includes the program name, so complete pairs make it odd. The template and its output
  // file must be given together or not at all.
  if (argc % 2 == 0 || (plist.empty() != plistIn.empty())) {
    std::cerr << "usage: pv2_pipl_gen [--rc FILE] [--rez FILE] [--plist-in TEMPLATE --plist FILE]\n";
    return 2;
  }
  bool ok = true;
  // The write stands left of && so that it still runs after an earlier output has failed.
  if (!rc.empty()) ok = writeFile(rc, pv2ResourceScript()) && ok;
  if (!rez.empty()) ok = writeFile(rez, pv2RezSource()) && ok;
  if (!plist.empty()) {
    std::string templateText;
    ok = readFile(plistIn, &templateText) && writeFile(plist, pv2InfoPlist(templateText)) && ok;
  }
  return ok ? 0 : 1;
}
