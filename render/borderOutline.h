// The border outline: per-side switches and the trim window, appended to a cairo path.
#pragma once
#include <cairo.h>

#include "AE_Effect.h"
#include "coords.h"
#include "myParams.h"

void DrawLinesBorder(PF_InData* in_data, myParams* params, coords* geometry, cairo_t* cr);

// The second call for a trim window that runs past the end of the outline: when it applies,
// rewrites the trim fields of params for the wrapped part and returns true; the caller then
// calls DrawLinesBorder once more.
bool wrapTrimWindow(myParams* params);
