// The host's compositing: fill, copy, transform_world and transfer_rect on 8-bit, 16-bit and
// float worlds of straight colour. Matrices map source to destination in the row-vector
// convention; composite modes: PF_Xfer_IN_FRONT (over), PF_Xfer_COPY (replace) and
// PF_Xfer_MULTIPLY_NOT_ALPHA (destination alpha times one minus the source's alpha).
// These are the host's own entry points (no fault injection); the callbacks handed to the
// plug-in wrap them with pvh::enter().
#pragma once
#include "AE_Effect.h"

namespace pvh {

// Clears (color null) or paints the rectangle (null: the whole world), clipped to the world.
PF_Err fillWorld(const PF_Pixel* color, const PF_Rect* rect, PF_EffectWorld* world);

// Replaces dst's pixels by src's: src_r (null: all of src) lands at dst_r's top-left (null:
// at src_r's own position), clipped to both worlds; depths may differ.
PF_Err copyWorld(const PF_EffectWorld* src, PF_EffectWorld* dst, const PF_Rect* srcRect, const PF_Rect* dstRect);

// Composites src through one matrix, or blurs between two (motion blur), onto dst within
// destRect (null: all of dst). Bilinear at PF_Quality_HI, nearest at LO. Only destination
// pixels that the transformed source can reach are touched.
PF_Err transformWorld(PF_Quality quality, PF_ModeFlags modeFlags, PF_Field field, const PF_EffectWorld* src,
                      const PF_CompositeMode* mode, const PF_MaskWorld* mask, const PF_FloatMatrix* matrices,
                      A_long numMatrices, PF_Boolean src2dst, const PF_Rect* destRect, PF_EffectWorld* dst);

// Composites the source rectangle (null: all of src) with its top-left at (destX, destY); with
// a mask the source alpha is multiplied by the mask's alpha at the same destination pixel.
PF_Err transferRect(PF_Quality quality, PF_ModeFlags modeFlags, PF_Field field, const PF_Rect* srcRect,
                    const PF_EffectWorld* src, const PF_CompositeMode* mode, const PF_MaskWorld* mask, A_long destX,
                    A_long destY, PF_EffectWorld* dst);

// The world's pixels at (x, y) composited "over" dst at the same position, for the render
// protocol's layer stacking. Rows without any alpha are skipped cheaply.
void compositeOver(const PF_EffectWorld& src, PF_EffectWorld& dst, double opacity = 1.0);

// Tells the compositing that every pixel of the world outside bounds is transparent, so
// transfers from it may skip the rest (the host knows this of the layer pixels it draws).
// forgetContentBounds when the world goes away.
void setContentBounds(const PF_EffectWorld& world, const PF_LRect& bounds);
void forgetContentBounds(const PF_EffectWorld& world);

// Sets copy, fill and transform_world (the core engineer sets ansi).
void fillImagingCallbacks(PF_UtilCallbacks* utils);

}  // namespace pvh
