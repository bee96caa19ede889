// Places a pass's temporary world onto the destination through the host's transform call:
// the user's transform about the anchor, the move to the measured box, the layer's rotation,
// the offset and the output origin; two matrices when the layer is motion-blurred.
#pragma once
#include "AE_Effect.h"
#include "VH_EffectWorld.h"
#include "coords.h"
#include "myParams.h"

struct motionBlurInfo {
  bool on;
  A_Time open;
  A_Time close;
};

// Motion blur applies only when both the layer's and the composition's switch are on; a host
// error on the way only leaves it off.
motionBlurInfo motionBlurTimes(PF_InData* in_data);

// The anchor of the user's transform in surface coordinates.
A_FloatPoint anchorPoint(const myParams& params, unsigned char pass, const coords& current);

// The nine transform values in the units of myParams, at one time.
struct transformValues {
  double offsetX;
  double offsetY;
  double rotation;
  double scaleX;
  double scaleY;
  double skewX;
  double skewY;
  double skewOffsetX;
  double skewOffsetY;
};

transformValues frameTransformValues(const myParams& params);

// The chain for one time T; shutterTime adds the rescale by the layer's scale change from the
// frame's time to T.
PF_FloatMatrix placementMatrix(PF_InData* in_data, const myParams& params, A_FloatPoint anchor, double margin,
                               const transformValues& values, const coords& atT, const coords& current,
                               bool shutterTime);

void placeWorld(PF_InData* in_data, const myParams& params, unsigned char pass, PF_LayerDef* dest,
                VH_EffectWorld& tempWorld, const PF_CompositeMode& mode, const coords& current, const coords& open,
                const coords& close, const motionBlurInfo& blur);
