// The layer-side suites: layers, compositions, maths, text outlines and path data.
#pragma once
#include "AE_Suites.h"

namespace pvh {

class SuiteRegistry;

// "AEGP Layer Suite" 11 and 13, "AEGP Comp Suite" 19, "AEGP Math Suite" 1,
// "AEGP Text Layer Suite" 1, "PF Path Data Suite" 1.
void registerLayerSuites(SuiteRegistry& registry);

// AEGP_GetLayerStreamValue for the stream suites: the layer's own Position (pixels), Rotation
// (degrees) and Scale (percent) at a layer or composition time, no parent.
A_Err getLayerStreamValue(AEGP_LayerH layerH, AEGP_LayerStream which_stream, AEGP_LTimeMode time_mode,
                          const A_Time* timePT, A_Boolean pre_expressionB, AEGP_StreamVal2* stream_valP,
                          AEGP_StreamType* strm_typeP0);

// A_Time to seconds (value / scale; 0 for a zero scale).
double seconds(const A_Time& t);

}  // namespace pvh
