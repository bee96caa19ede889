// One drawing pass: measure, draw with cairo, copy into a temporary world, place onto dest.
#pragma once
#include "AE_Effect.h"
#include "myParams.h"

enum : unsigned char { PV2_PASS_FILL = 0, PV2_PASS_BORDER = 1 };

PF_Err MainFunc(PF_InData* in_data, myParams params, PF_OutData* out_data, PF_LayerDef* dest, unsigned char pass);
