// The plug-in property list that the host reads before it runs any of the effect's code,
// built from the effect's identity so that it always agrees with registration and setup.
#pragma once
#include <string>
#include <vector>

// The list as the Windows resource of type PIPL holds it: little-endian, with the entry
// point of 64-bit x86 Windows.
std::vector<unsigned char> pv2PiplBytes(bool windowsDeliverable);
// The same list for the macOS bundle: big-endian, as every macOS resource, with the entry
// point of 64-bit x86 macOS.
std::vector<unsigned char> pv2PiplBytesMac();

constexpr int PV2_PIPL_RESOURCE_ID = 16000;
