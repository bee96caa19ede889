/*
 * Builds benchmark scenes as JSON trees, each with one composition and one text layer, from the
 * arguments alone, so equal arguments give equal scenes.
 */
#include "bench_scenes.h"

namespace pv2bench {

using nlohmann::json;

json titleScene(int height, bool border, bool motionBlur) {
  // Multiplies before dividing in integers, so a height of 1080 gives 17280 / 9 = 1920; a height
  // that is no multiple of 9 rounds the width down.
  const int width = height * 16 / 9;
  const double k = height / 720.0;
  json effect = {{"Mode", "Auto"},         {"Uniform Expansion", 36 * k},     {"Color", {46, 104, 214}},
                 {"Roundness", 40},        {"Border/Enable", border},         {"Border/Stroke Width", 8 * k},
                 {"Border/Color", {255, 196, 46}}, {"Border/Expansion", 10 * k}};
  json position = {360 * k, 400 * k};
  if (motionBlur) {
    const double travel = width * 0.2;  // per second; at 0.5 s the title is where the demo has it
    // The keys at 0 s and 1 s lie half the travel to each side of 360 * k: at height 720 the
    // travel is 256, so x goes from 232 to 488.
    position = {{"keys", {{0, {360 * k - travel * 0.5, 400 * k}}, {1, {360 * k + travel * 0.5, 400 * k}}}}};
  }
  return {{"composition",
           {{"width", width}, {"height", height}, {"fps", 30}, {"duration", 1}, {"motion_blur", motionBlur},
            {"shutter_angle", 180}, {"shutter_phase", -90}, {"background", {18, 22, 34, 255}}}},
          {"layers",
           {{{"name", "Title"}, {"type", "text"}, {"text", "Pelvane 2"}, {"font", "DejaVuSans-Bold.ttf"},
             {"size", 120 * k}, {"color", {255, 255, 255}}, {"leading", 1.2}, {"position", position},
             {"motion_blur", motionBlur}, {"effect", effect}}}}};
}

json boxScene(int frameHeight, int boxW, int boxH) {
  const int width = frameHeight * 16 / 9;
  // Each expansion is half the requested size, so a 100 x 40 box gets 50 and 20.
  json effect = {{"Uniform Expansion", 0},
                 {"Individual Expansion/Width", boxW * 0.5},
                 {"Individual Expansion/Height", boxH * 0.5}};
  return {{"composition", {{"width", width}, {"height", frameHeight}, {"fps", 30}, {"duration", 1}}},
          {"layers",
           {{{"name", "Box"}, {"type", "text"}, {"text", "."}, {"size", 4},
             {"position", {width * 0.5, frameHeight * 0.5}}, {"effect", effect}}}}};
}

}  // namespace pv2bench
