// The measured geometry of one drawing pass at one time.
#pragma once

struct coords {
  double x0;  // box's top-left corner, turned forward by the layer rotation and downsampled
  double y0;
  double w;
  double h;
  double minSide;
  double maxSide;
  double rotDeg;  // layer Z rotation in degrees
  double scaleX;  // layer scale: a factor (current hosts) or a percentage (older hosts)
  double scaleY;
  int surfaceW;  // written by the drawing pass
  int surfaceH;
  bool noText;
  double desc;  // full-resolution pixels below the layer position
  double asc;
  double refScale;
};
