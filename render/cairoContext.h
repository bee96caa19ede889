// Owner of one drawing pass's cairo surface, context and gradient pattern, and of the small
// host block whose lock gates the drawing.
#pragma once
#include <cairo.h>

#include "AE_Suites.h"

struct cairoContext {
  bool valid = false;        // the host block was created and locked; the pass draws only then
  bool ownsPattern = false;  // pattern holds a gradient created by the pass
  void* lockedBlock = nullptr;
  PF_Handle block = nullptr;
  PF_InData* inData = nullptr;
  PF_PixelFormat format = PF_PixelFormat_INVALID;
  cairo_surface_t* surface = nullptr;
  cairo_t* context = nullptr;
  cairo_pattern_t* pattern = nullptr;
  // The handle suite the pass created the block with; it outlives this record and gives the
  // block back when the host refuses the suite to the destructor.
  const PF_HandleSuite2* creatorHandles = nullptr;

  cairoContext() = default;
  cairoContext(const cairoContext&) = delete;
  cairoContext& operator=(const cairoContext&) = delete;
  ~cairoContext();
};
