// Source texts that carry the property list into each deliverable's build.
#pragma once
#include <string>

// Windows resource script: the list as raw data of resource PIPL 16000.
std::string pv2ResourceScript();
// macOS resource source: the same list as a data resource 'PiPL' 16000.
std::string pv2RezSource();
// The bundle's Info.plist from its template: @PV2_...@ placeholders replaced.
std::string pv2InfoPlist(const std::string& templateText);
