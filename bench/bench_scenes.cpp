#include "bench_scenes.h"

namespace pv2bench {

using nlohmann::json;

json titleScene(int height, bool border, bool motionBlur) {
  const int width = height * 16 / 9;
  const double k = height / 1080.0;
  json effect = {{"Roundness", 30}, {"Uniform Expansion", 24 * k}, {"Color", {40, 70, 160}},
                 {"Border/Enable", border}, {"Border/Stroke Width", 6 * k}};
  json position = {width * 0.3, height * 0.55};
  if (motionBlur) position = {{"keys", {{0, {width * 0.25, height * 0.55}}, {1, {width * 0.45, height * 0.55}}}}};
  return {{"composition", {{"width", width}, {"height", height}, {"fps", 30}, {"duration", 1},
                           {"motion_blur", motionBlur}, {"background", {0, 0, 0, 0}}}},
          {"layers",
           {{{"name", "Title"}, {"type", "text"}, {"text", "Pelvane 2\nshapes around text"},
             {"font", "DejaVuSans-Bold.ttf"}, {"size", 96 * k}, {"color", {255, 255, 255}},
             {"position", position}, {"motion_blur", motionBlur}, {"effect", effect}}}}};
}

json boxScene(int frameHeight, int boxW, int boxH) {
  const int width = frameHeight * 16 / 9;
  json effect = {{"Uniform Expansion", 0},
                 {"Individual Expansion/Width", boxW * 0.5},
                 {"Individual Expansion/Height", boxH * 0.5}};
  return {{"composition", {{"width", width}, {"height", frameHeight}, {"fps", 30}, {"duration", 1}}},
          {"layers",
           {{{"name", "Box"}, {"type", "text"}, {"text", "."}, {"size", 4},
             {"position", {width * 0.5, frameHeight * 0.5}}, {"effect", effect}}}}};
}

}  // namespace pv2bench
