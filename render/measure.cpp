/*
 * Measures the box around a layer's text vertices in a frame where the layer is unrotated, then
 * expands it, squares it for some modes and downsamples it. Both public functions share one
 * measurement and differ only in the source of the layer's pose. Vertices and layer position are
 * turned back by the layer rotation, the edges are moved in that frame, and the top-left corner
 * alone is turned forward again. An error does not stop the arithmetic: the output is still filled
 * and the error is returned.
 */
#include "measure.h"

#include <vector>

#include "AEGP_SuiteHandler.h"
#include "matrix.h"

namespace {

constexpr double kDegreesPerRadian = 57.29577951308232;

// The layer's transform at one time, as the two host generations report it.
struct layerPose {
  double posX = 0.0;
  double posY = 0.0;
  double rotDeg = 0.0;
  double scaleX = 0.0;
  double scaleY = 0.0;
};

// Gives the text outlines back on every way out, also when an exception leaves the measurement.
class outlinesHolder {
 public:
  explicit outlinesHolder(AEGP_SuiteHandler& suites) : suites_(suites) {}
  ~outlinesHolder() {
    if (outlines_ != nullptr) suites_.TextLayerSuite1()->AEGP_DisposeTextOutlines(outlines_);
  }
  outlinesHolder(const outlinesHolder&) = delete;
  outlinesHolder& operator=(const outlinesHolder&) = delete;

  AEGP_TextOutlinesH* receive() { return &outlines_; }
  AEGP_TextOutlinesH get() const { return outlines_; }
  // The member is cleared before the host call so that the destructor cannot dispose of the same
  // handle again. Unlike the destructor, this can report the host's error.
  A_Err dispose() {
    if (outlines_ == nullptr) return A_Err_NONE;
    AEGP_TextOutlinesH held = outlines_;
    outlines_ = nullptr;
    return suites_.TextLayerSuite1()->AEGP_DisposeTextOutlines(held);
  }

 private:
  AEGP_SuiteHandler& suites_;
  AEGP_TextOutlinesH outlines_ = nullptr;
};

// The point travels as the translation row of a matrix, so after the rotation that row is its new
// position: (10, 0) turned by 90 degrees lands at (0, 10).
A_FloatPoint turnAboutOrigin(PF_InData* in_data, double x, double y, double degrees) {
  PF_FloatMatrix m;
  SetIdentityMatrix(&m);
  TranslateMatrix(&m, x, y);
  RotateMatrix(&m, in_data, degrees, 0.0, 0.0);
  return {m.mat[2][0], m.mat[2][1]};
}

// The given time is layer time but the world transform is asked for in comp time, hence the
// conversion first. The pose is written only after every call has succeeded, so on an error it
// keeps its zeros.
A_Err poseFromWorldTransform(AEGP_SuiteHandler& suites, AEGP_LayerH layer, A_Time time, layerPose* pose) {
  A_Time compTime = {0, time.scale};
  A_Err err = suites.LayerSuite13()->AEGP_ConvertLayerToCompTime(layer, &time, &compTime);
  A_Matrix4 xform = {};
  if (err == A_Err_NONE) err = suites.LayerSuite13()->AEGP_GetLayerToWorldXform(layer, &compTime, &xform);
  A_FloatPoint3 position = {}, scale = {}, shear = {}, rotation = {};
  if (err == A_Err_NONE) err = suites.MathSuite1()->AEGP_MatrixDecompose4(&xform, &position, &scale, &shear, &rotation);
  if (err == A_Err_NONE) {
    pose->rotDeg = kDegreesPerRadian * rotation.z;
    pose->scaleX = scale.x;
    pose->scaleY = scale.y;
    pose->posX = position.x;
    pose->posY = position.y;
  }
  return err;
}

// Returns at the first error, leaving the values already read in the pose. Scale is a percentage
// here, 100 for full size, where the world transform gives a factor of 1.
A_Err poseFromLayerStreams(AEGP_SuiteHandler& suites, AEGP_LayerH layer, A_Time time, layerPose* pose) {
  const AEGP_StreamSuite9* streams = suites.StreamSuite9();
  AEGP_StreamVal2 value = {};
  A_Err err = streams->AEGP_GetLayerStreamValue(layer, AEGP_LayerStream_POSITION, AEGP_LTimeMode_LayerTime, &time,
                                                FALSE, &value, nullptr);
  if (err != A_Err_NONE) return err;
  pose->posX = value.two_d.x;
  pose->posY = value.two_d.y;

  value = {};
  err = streams->AEGP_GetLayerStreamValue(layer, AEGP_LayerStream_ROTATION, AEGP_LTimeMode_LayerTime, &time, FALSE,
                                          &value, nullptr);
  if (err != A_Err_NONE) return err;
  pose->rotDeg = value.one_d;

  value = {};
  err = streams->AEGP_GetLayerStreamValue(layer, AEGP_LayerStream_SCALE, AEGP_LTimeMode_LayerTime, &time, FALSE,
                                          &value, nullptr);
  if (err != A_Err_NONE) return err;
  pose->scaleX = value.two_d.x;
  pose->scaleY = value.two_d.y;
  return err;
}

// Collects the vertices of every outline in index order; stops at the first error.
A_Err collectVertices(PF_InData* in_data, AEGP_SuiteHandler& suites, AEGP_TextOutlinesH outlines, A_long count,
                      std::vector<A_FloatPoint>& vertices) {
  A_Err err = A_Err_NONE;
  for (A_long i = 0; i < count && err == A_Err_NONE; ++i) {
    PF_PathOutlinePtr path = nullptr;
    err = suites.TextLayerSuite1()->AEGP_GetIndexedTextOutline(outlines, i, &path);
    A_long segments = 0;
    if (err == A_Err_NONE) err = suites.PathDataSuite1()->PF_PathNumSegments(in_data->effect_ref, path, &segments);
    for (A_long j = 0; j < segments && err == A_Err_NONE; ++j) {
      PF_PathVertex vertex = {};
      err = suites.PathDataSuite1()->PF_PathVertexInfo(in_data->effect_ref, path, j, &vertex);
      // Only the vertex position is kept; tangents play no part in the box.
      if (err == A_Err_NONE) vertices.push_back({vertex.x, vertex.y});
    }
  }
  return err;
}

// The rational downsample factor, divided in single precision as the host's own code does.
double singlePrecisionFactor(PF_RationalScale scale) {
  // The single-precision result differs slightly from a double division: 1/3 gives about
  // 0.33333334.
  const float quotient = static_cast<float>(scale.num) / static_cast<float>(scale.den);
  return static_cast<double>(quotient);
}

A_Err measure(PF_InData* in_data, coords* out, unsigned char pass, myParams* params, A_Time time,
              bool worldTransform) {
  AEGP_SuiteHandler suites(in_data->pica_basicP);
  // Declared after suites, to which it keeps a reference, so it is destroyed first.
  outlinesHolder outlines(suites);
  std::vector<A_FloatPoint> vertices;

  AEGP_LayerH layer = nullptr;
  A_Err err = suites.PFInterfaceSuite1()->AEGP_GetEffectLayer(in_data->effect_ref, &layer);

  layerPose pose;
  if (err == A_Err_NONE) {
    err = worldTransform ? poseFromWorldTransform(suites, layer, time, &pose)
                         : poseFromLayerStreams(suites, layer, time, &pose);
  }
  out->rotDeg = pose.rotDeg;
  out->scaleX = pose.scaleX;
  out->scaleY = pose.scaleY;

  // noText is only ever raised in this function; when text is found it keeps the value the caller
  // put there.
  if (err != A_Err_NONE) {
    out->noText = true;
  } else {
    err = suites.TextLayerSuite1()->AEGP_GetNewTextOutlines(layer, &time, outlines.receive());
    if (err != A_Err_NONE) {
      out->noText = true;
    } else {
      A_long count = 0;
      err = suites.TextLayerSuite1()->AEGP_GetNumTextOutlines(outlines.get(), &count);
      // Tested before err, so a count still at 0 after a failed call is also treated as no text.
      if (count <= 0) {
        out->noText = true;
      } else if (err == A_Err_NONE) {
        err = collectVertices(in_data, suites, outlines.get(), count, vertices);
      }
    }
  }

  double left = 0.0, top = 0.0, right = 0.0, bottom = 0.0;
  for (size_t k = 0; k < vertices.size(); ++k) {
    const A_FloatPoint p = turnAboutOrigin(in_data, vertices[k].x, vertices[k].y, -pose.rotDeg);
    // The first vertex seeds all four bounds. Starting from the zeros above would pull the origin
    // into the box.
    if (k == 0) {
      left = right = p.x;
      top = bottom = p.y;
      continue;
    }
    if (p.x < left) left = p.x;
    if (p.y < top) top = p.y;
    if (p.x > right) right = p.x;
    if (p.y > bottom) bottom = p.y;
  }

  // Disposed of explicitly so that a failure can be returned, though an earlier error takes
  // precedence.
  const A_Err disposeErr = outlines.dispose();
  if (err == A_Err_NONE) err = disposeErr;

  const A_FloatPoint position = turnAboutOrigin(in_data, pose.posX, pose.posY, -pose.rotDeg);
  // Taken before any expansion, with y growing downwards: a position at 100 and a text box from 70
  // to 110 give desc 10 and asc -30.
  out->desc = bottom - position.y;
  out->asc = top - position.y;
  out->refScale = pose.scaleY;

  // Subtracting desc and asc brings both edges back to the layer position, and the scaled offsets
  // then place them, so the height no longer depends on the glyphs present. With the position at
  // 100, offsetDown 8 and scaleY twice referenceScale, bottom becomes 116. referenceScale must be
  // nonzero and in the same unit as scaleY.
  if (params->ascDescOn) {
    const double ratio = pose.scaleY / params->referenceScale;
    bottom += ratio * params->offsetDown - out->desc;
    top += ratio * params->offsetUp - out->asc;
  }

  const double uniform = params->uniformExpansion;
  // expandWidth and expandHeight count per side, so a value of 3 widens the box by 6.
  left -= uniform + params->expandWidth + params->expandLeft;
  right += uniform + params->expandWidth + params->expandRight;
  top -= uniform + params->expandHeight + params->expandTop;
  bottom += uniform + params->expandHeight + params->expandBottom;

  if (pass == 1) {
    left -= params->borderExpansion;
    top -= params->borderExpansion;
    right += params->borderExpansion;
    bottom += params->borderExpansion;
  }

  double w = right - left;
  double h = bottom - top;
  double minSide = w >= h ? h : w;
  double maxSide = w >= h ? w : h;

  // The shorter side grows evenly about its centre: a 100 by 60 box moves its top and bottom out
  // by 20 each and becomes 100 by 100.
  if (params->mode == 2 || params->mode == 3) {
    if (w >= h) {
      const double d = (w - h) * 0.5;
      top -= d;
      bottom += d;
      h = w;
    } else {
      const double d = (h - w) * 0.5;
      left -= d;
      right += d;
      w = h;
    }
    minSide = maxSide;
  }

  // Turned forward before downsampling because the two factors can differ, and unequal scaling
  // does not commute with a rotation.
  const A_FloatPoint corner = turnAboutOrigin(in_data, left, top, pose.rotDeg);
  const double fx = singlePrecisionFactor(in_data->downsample_x);
  const double fy = singlePrecisionFactor(in_data->downsample_y);
  out->x0 = corner.x * fx;
  out->y0 = corner.y * fy;
  out->w = w * fx;
  out->h = h * fy;
  out->minSide = minSide * fx;
  out->maxSide = maxSide * fx;
  return err;
}

}  // namespace

A_Err calculateDims(PF_InData* in_data, coords* out, unsigned char pass, myParams* params, A_Time time) {
  return measure(in_data, out, pass, params, time, true);
}

A_Err calculateDimsLegacy(PF_InData* in_data, coords* out, unsigned char pass, myParams* params, A_Time time) {
  return measure(in_data, out, pass, params, time, false);
}
