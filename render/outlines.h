// The box and polygon outlines of one pass, in surface coordinates, appended to a cairo path.
#pragma once
#include <cairo.h>

#include <vector>

#include "AE_Effect.h"
#include "coords.h"
#include "myParams.h"

struct boxCorner {
  A_FloatPoint c1;
  A_FloatPoint c2;
  A_FloatPoint end;
  double radius;
  double handle;
  double arcLength;
};

struct boxEdge {
  A_FloatPoint start;
  A_FloatPoint end;
  double length;
};

struct boxCoords {
  boxCorner corner[4];  // TR, BR, BL, TL
  boxEdge edge[4];      // top, right, bottom, left
};

struct handleCoords {
  A_FloatPoint start;
  A_FloatPoint c1;
  A_FloatPoint c2;
  A_FloatPoint end;
};

enum boxPathForm { boxPathClosed, boxPathOpen };

boxCoords calcBoxCoords(const coords& geometry, const myParams& params);
void drawBoxPath(cairo_t* cr, const boxCoords& box, boxPathForm form);

void calcPolygonHandles(PF_InData* in_data, const coords& geometry, const myParams& params,
                        std::vector<A_FloatPoint>& vertices, std::vector<handleCoords>& corners);
void drawPolygonPath(cairo_t* cr, const myParams& params, const std::vector<A_FloatPoint>& vertices,
                     const std::vector<handleCoords>& corners);
