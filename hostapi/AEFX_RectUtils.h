// Rectangle helpers.
#pragma once
#include "AE_Types.h"

inline bool IsEmptyLRect(const PF_LRect* r) { return r->left >= r->right || r->top >= r->bottom; }

// Grows dst to hold src. An empty dst takes src; an empty src changes nothing.
inline void UnionLRect(const PF_LRect* src, PF_LRect* dst) {
  if (IsEmptyLRect(dst)) {
    *dst = *src;
  } else if (!IsEmptyLRect(src)) {
    if (src->left < dst->left) dst->left = src->left;
    if (src->top < dst->top) dst->top = src->top;
    if (src->right > dst->right) dst->right = src->right;
    if (src->bottom > dst->bottom) dst->bottom = src->bottom;
  }
}
