// Layer transforms in composition space (2D, row-vector convention: p' = p · M, translation in
// the last row) and their decomposition.
#pragma once
#include "AE_Types.h"

namespace pvh {

struct Layer;

A_Matrix4 identityMatrix4();
A_Matrix4 multiply(const A_Matrix4& first, const A_Matrix4& then);  // first, then `then`
// parent(T(position) · R(rotation clockwise) · S(scale) · T(−anchor) · p) at composition time.
A_Matrix4 layerToWorld(const Layer& layer, double compSeconds);
// The layer's own matrix, without its parents.
A_Matrix4 layerOwnMatrix(const Layer& layer, double compSeconds);
A_FloatPoint apply(const A_Matrix4& m, A_FloatPoint p);
// The linear part only: for offsets such as tangents.
A_FloatPoint applyLinear(const A_Matrix4& m, A_FloatPoint v);

// Splits M = S(scale) · H(shear) · R(rotation) · T(position) (row vectors). Scale in factors,
// rotation in radians with z the 2D clockwise turn, shear.x the xy shear. A mirrored matrix gets
// a negative scale.y (x stays positive). A singular matrix gives zero scale, shear and rotation.
void decompose(const A_Matrix4& m, A_FloatPoint3* position, A_FloatPoint3* scale, A_FloatPoint3* shear,
               A_FloatPoint3* rotation);

}  // namespace pvh
