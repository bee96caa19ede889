// Compiled into every Windows program of the simulated host and its tests (the cross build
// only). cairo linked statically into a Windows program creates its internal locks on first
// use, and that first use is not locked itself: make it while the program starts, before the
// host's render threads can reach cairo at the same moment.
#include <cairo.h>

namespace {

[[maybe_unused]] const bool cairoLocksReady = [] {
  cairo_pattern_destroy(cairo_pattern_create_rgb(0, 0, 0));
  return true;
}();

}  // namespace
