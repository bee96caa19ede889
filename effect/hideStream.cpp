/*
 * Opens the effect's stream for the parameter at position, sets or clears its hidden flag without
 * an undo step, and disposes the stream on every path, including a thrown suite error.
 */
#include "hideStream.h"

A_Err hideStream(AEGP_SuiteHandler* suites, int position, AEGP_EffectRefH* effect, unsigned char hide) {
  if (effect == nullptr || *effect == nullptr) return A_Err_NONE;
  AEGP_StreamRefH stream = nullptr;
  A_Err err = suites->StreamSuite7()->AEGP_GetNewEffectStreamByIndex(0, *effect, position, &stream);
  try {
    if (err == A_Err_NONE)
      err = suites->DynamicStreamSuite2()->AEGP_SetDynamicStreamFlag(stream, AEGP_DynStreamFlag_HIDDEN, FALSE, hide);
  } catch (...) {
    // The stream suite is held already, so giving the stream back cannot raise.
    if (stream != nullptr) suites->StreamSuite7()->AEGP_DisposeStream(stream);
    throw;
  }
  if (stream != nullptr) {
    const A_Err disposeErr = suites->StreamSuite7()->AEGP_DisposeStream(stream);
    // A dispose error is reported just when the flag call succeeded.
    if (err == A_Err_NONE) err = disposeErr;
  }
  return err;
}
