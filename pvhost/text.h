// Real text of text layers: glyph outlines from FreeType and their rasterization.
#pragma once
#include <string>
#include <vector>

#include "AE_Effect.h"

namespace pvh {

struct Layer;

// One closed glyph contour. Each vertex is an on-curve point; tan_in/tan_out are the control
// points of the cubic segments arriving at and leaving the vertex, as offsets from the vertex
// (zero for straight segments). Segment i runs from vertex i to vertex (i+1) mod n.
struct TextContour {
  std::vector<PF_PathVertex> vertices;
};

// True when FreeType opens the file as a font; otherwise why not.
bool fontReadable(const std::string& path, std::string* why);

// Outlines in the layer's own space: origin at the left end of the first baseline, y down.
std::vector<TextContour> textOutlinesLocal(const Layer& layer);
// Outlines in composition space, after the layer's whole transform (parents included).
std::vector<TextContour> textOutlines(const Layer& layer, double compSeconds);

// Fills the contours (non-zero winding), antialiased, in the layer's colour, over the world's
// pixels (straight alpha; 8-bit, 16-bit or float). scale is the downsample factor as a
// multiplier (0.5 at half resolution): composition point p lands on world pixel
// p × scale − (origin_x, origin_y).
void rasterizeText(const Layer& layer, double compSeconds, double scale, PF_EffectWorld& world);

}  // namespace pvh
