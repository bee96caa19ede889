/*
 * Releases what one drawing pass holds: the cairo objects first, with the surface last among them,
 * then the host block, which is unlocked before it is disposed of.
 */
#include "cairoContext.h"

#include "AEGP_SuiteHandler.h"

namespace {

void releaseBlock(const PF_HandleSuite2* handles, PF_Handle block, void* lockedBlock) {
  if (lockedBlock != nullptr) handles->host_unlock_handle(block);
  handles->host_dispose_handle(block);
}

}  // namespace

cairoContext::~cairoContext() {
  if (ownsPattern) cairo_pattern_destroy(pattern);
  if (context != nullptr) cairo_destroy(context);
  if (surface != nullptr) cairo_surface_destroy(surface);
  if (block == nullptr) return;

  // No exception may leave a destructor, so a throw from the suite lookup must end in the catch.
  try {
    if (inData != nullptr) {
      AEGP_SuiteHandler suites(inData->pica_basicP);
      releaseBlock(suites.HandleSuite2(), block, lockedBlock);
      return;
    }
  } catch (...) {
    // The host refused the suite here; fall back to the pass's own below.
  }
  if (creatorHandles != nullptr) releaseBlock(creatorHandles, block, lockedBlock);
}
