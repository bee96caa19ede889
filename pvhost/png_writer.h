// PNG output with libpng: 8-bit frames as 8-bit RGBA, 16-bit and float frames as 16-bit RGBA
// (straight alpha). The file is written under a temporary name beside the target and renamed
// into place, so a failed write leaves no partial file.
#pragma once
#include <string>

#include "render.h"

namespace pvh {

// False with a one-line reason when the file cannot be written.
bool writePng(const std::string& path, const Frame& frame, std::string* error);

// Reads a PNG written by writePng back into a frame (8-bit → ARGB32, 16-bit → float), for tests.
bool readPng(const std::string& path, Frame& frame, std::string* error);

}  // namespace pvh
