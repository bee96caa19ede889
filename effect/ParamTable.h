// The effect's parameters, declared once: one row per position 1 to 109 of the host's
// parameter array, in the order in which the host lists them.
#pragma once
#include "AE_Effect.h"

struct PV2ParamRow {
  A_long position;
  A_long id;  // disk id: the host stores the value under it
  PF_ParamType type;
  const char* name;
  double dephault;  // slider value, 1-based popup choice, checkbox 0/1, angle degrees
  float validMin, validMax;
  float sliderMin, sliderMax;
  A_short precision;
  bool percent;
  PF_ParamFlags flags;
  PF_ParamUIFlags uiFlags;
  const char* choices;  // popup choices joined by "|", or a button's caption; "" otherwise
  PF_Pixel color;       // a colour's default {alpha, red, green, blue}
};

const PV2ParamRow* pv2ParamTable();
int pv2ParamCount();
// The row of a position 1 to 109, or null.
const PV2ParamRow* pv2ParamRow(A_long position);
// The number of choices of a popup row ("A|B|C" has three).
A_short pv2ChoiceCount(const PV2ParamRow& row);
