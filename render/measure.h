// Measures the text layer the effect is applied to into a coords record.
#pragma once
#include "AE_Effect.h"
#include "coords.h"
#include "myParams.h"

// Current hosts (effect API minor version above 14): the layer's full transform, parents included.
A_Err calculateDims(PF_InData* in_data, coords* out, unsigned char pass, myParams* params, A_Time time);
// Older hosts: the layer's own Position, Rotation and Scale streams.
A_Err calculateDimsLegacy(PF_InData* in_data, coords* out, unsigned char pass, myParams* params, A_Time time);

inline bool useCurrentMeasurement(const PF_InData* in_data) { return in_data->version.minor > 14; }
