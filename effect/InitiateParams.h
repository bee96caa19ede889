// Converts the parameter values of one moment into the render record.
#pragma once
#include "AE_Effect.h"
#include "myParams.h"

void InitiateParams(PF_InData* in_data, PF_ParamDef** params, myParams* out);
