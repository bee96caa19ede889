/*
 * Evaluates animated numbers, finds layers by name and keeps each layer's link to its composition
 * right when a scene moves.
 */
#include "scene.h"

#include <fstream>
#include <sstream>

namespace pvh {

double Keyed::valueAt(double seconds) const {
  if (keys.empty()) return 0;
  if (seconds <= keys.front().first) return keys.front().second;
  if (seconds >= keys.back().first) return keys.back().second;
  for (size_t i = 1; i < keys.size(); ++i) {
    const auto& a = keys[i - 1];
    const auto& b = keys[i];
    if (seconds <= b.first) {
      const double span = b.first - a.first;
      if (span <= 0) return b.second;
      // Linear between neighbours: keys (0, 10) and (2, 20) at 0.5 s give 10 + 10 * 0.25 = 12.5.
      return a.second + (b.second - a.second) * ((seconds - a.first) / span);
    }
  }
  return keys.back().second;
}

Layer* Composition::find(const std::string& name) const {
  for (const auto& layer : layers)
    if (layer->name == name) return layer.get();
  return nullptr;
}

Scene::Scene(Scene&& other) noexcept : path(std::move(other.path)), composition(std::move(other.composition)) {
  // The layers are heap objects and keep their addresses, so only comp, which points at a member
  // of the old scene, needs resetting.
  for (auto& layer : composition.layers) layer->comp = &composition;
}

Scene& Scene::operator=(Scene&& other) noexcept {
  path = std::move(other.path);
  composition = std::move(other.composition);
  for (auto& layer : composition.layers) layer->comp = &composition;
  return *this;
}

}  // namespace pvh
