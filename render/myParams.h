// The renderer's whole view of the effect's parameters for one frame: converted values,
// filled by the entry side and handed by value to every drawing pass.
#pragma once
#include "AE_Types.h"

struct myParams {
  double dsx;
  double dsy;
  int mode;  // 1 Auto, 2 Square, 3 Polygon
  int sides;
  int polyStroke;
  double halfPolyStroke;
  double uniformExpansion;
  double expandWidth;
  double expandHeight;
  double expandLeft;
  double expandTop;
  double expandRight;
  double expandBottom;
  double roundness;
  double cornerTR;
  double cornerBR;
  double cornerBL;
  double cornerTL;
  double opacity;
  PF_PixelFloat fillColor;
  bool gradientOn;
  int gradientType;  // 1 Linear, 2 Radial
  PF_PixelFloat gradientStartColor;
  PF_PixelFloat gradientEndColor;
  double gradientStartX;
  double gradientStartY;
  double gradientEndX;
  double gradientEndY;
  double smoothness;
  bool matteTextToFill;
  bool subtractTextFromFill;
  bool subtractBorderFromFill;
  double offsetX;
  double offsetY;
  double rotation;
  double scaleX;
  double scaleY;
  double skewX;
  double skewY;
  double skewOffsetX;
  double skewOffsetY;
  bool uniformScale;
  int anchorX;  // 1 Left, 2 Middle, 3 Right
  int anchorY;  // 1 Top, 2 Middle, 3 Bottom
  bool borderOn;
  bool borderSolo;
  bool borderOverText;
  double strokeWidth;
  double halfStrokeWidth;
  double borderExpansion;
  bool inheritFillColor;
  PF_PixelFloat borderColor;
  bool dashesOn;
  double dashLength;
  double dashGap;
  double dashOffset;
  int capStyle;  // 1 Butt, 2 Round, 3 Square
  bool sidesOn[4];  // Top, Right, Bottom, Left
  int outOriginX;
  int outOriginY;
  bool ascDescOn;
  double offsetDown;
  double offsetUp;
  double referenceScale;
  bool trimOn;
  double trimStart;
  double trimEnd;
  double trimOffset;
};
