// The world, world-transform, handle and iterate suites, and the imaging callbacks of utils.
// Releases (dispose world, dispose or unlock a handle) are counted but never failed: a release
// the host refuses would only leak.
#include <algorithm>
#include <atomic>
#include <cstdlib>

#include "imaging.h"
#include "suites_world.h"
#include "thread_pool.h"
#include "world.h"

namespace pvh {

namespace {

PF_Err newWorld(PF_ProgPtr, A_long width, A_long height, PF_Boolean clear, PF_PixelFormat format,
                PF_EffectWorld* world) {
  // The argument checks wait until enter has run, and a nonzero code from it ends the call with
  // *world untouched.
  if (PF_Err err = enter("PF_NewWorld", CallKind::Allocating)) return err;
  if (!world || width <= 0 || height <= 0 || !knownFormat(format)) return PF_Err_BAD_CALLBACK_PARAM;
  // The world is built in a local, so the caller's struct is written only once the allocation has
  // succeeded.
  PF_EffectWorld made = allocateWorld(width, height, format, clear != 0);
  if (!made.data) return PF_Err_OUT_OF_MEMORY;
  *world = made;
  // The ledger key is the pixel address, not the struct's address, so a plug-in may copy the
  // struct and dispose of the copy.
  core().ledger.take(Held::World, addressName(made.data));
  return PF_Err_NONE;
}

PF_Err disposeWorld(PF_ProgPtr, PF_EffectWorld* world) {
  // The code from enter is dropped on purpose: a release goes ahead whatever enter answers.
  enter("PF_DisposeWorld", CallKind::Infallible);
  if (!world || !world->data) return PF_Err_BAD_CALLBACK_PARAM;
  // Only worlds the plug-in made are freed; giving back any other is recorded as misuse.
  if (!core().ledger.give(Held::World, addressName(world->data))) return PF_Err_BAD_CALLBACK_PARAM;
  // The ledger entry goes before the memory does. After the free, another thread's newWorld could
  // receive the same address and record it.
  freeWorld(*world);
  return PF_Err_NONE;
}

PF_Err getPixelFormat(const PF_EffectWorld* world, PF_PixelFormat* format) {
  if (PF_Err err = enter("PF_GetPixelFormat")) return err;
  if (!world || !format) return PF_Err_BAD_CALLBACK_PARAM;
  const PF_PixelFormat f = worldFormat(*world);
  // The format is checked in a local first, so a failed call leaves the caller's variable as it
  // was.
  if (f == PF_PixelFormat_INVALID) return PF_Err_BAD_CALLBACK_PARAM;
  *format = f;
  return PF_Err_NONE;
}

// A handle is the address of a record whose first member is the block's address.
struct HandleRecord {
  // Must stay the first member: a plug-in that dereferences the handle itself reads this pointer.
  void* block;
  // The size as asked for. A zero-size handle reports 0 although one byte is allocated for it.
  A_HandleSize size;
};

HandleRecord* recordOf(PF_Handle h) { return reinterpret_cast<HandleRecord*>(h); }

PF_Handle newHandle(A_HandleSize size) {
  // A null handle is the only way this signature can report failure, so an error from enter and a
  // lack of memory look alike.
  if (enter("host_new_handle", CallKind::Allocating)) return nullptr;
  auto* rec = static_cast<HandleRecord*>(std::malloc(sizeof(HandleRecord)));
  if (!rec) return nullptr;
  // The block starts zeroed. Size 0 asks for one byte, because calloc may return null for an empty
  // request and null here has to mean out of memory.
  rec->block = std::calloc(1, size ? size : 1);
  rec->size = size;
  if (!rec->block) {
    std::free(rec);
    return nullptr;
  }
  PF_Handle h = reinterpret_cast<PF_Handle>(rec);
  // The key is the record's address, which is the handle value itself, so disposeHandle can look
  // it up without reading the record.
  core().ledger.take(Held::Handle, addressName(h));
  return h;
}

void* lockHandle(PF_Handle h) {
  if (enter("host_lock_handle")) return nullptr;
  // There is no lock count. The block stays at one address for the life of the handle, so locking
  // only returns it and unlocking has nothing to undo.
  return h ? recordOf(h)->block : nullptr;
}

void unlockHandle(PF_Handle) { enter("host_unlock_handle", CallKind::Infallible); }

void disposeHandle(PF_Handle h) {
  enter("host_dispose_handle", CallKind::Infallible);
  // The ledger is asked before the record is read. Null, a foreign handle or one already given
  // back returns here without a dereference.
  if (!h || !core().ledger.give(Held::Handle, addressName(h))) return;
  // The block is freed first because its address is stored in the record.
  std::free(recordOf(h)->block);
  std::free(recordOf(h));
}

A_HandleSize handleSize(PF_Handle h) {
  enter("host_get_handle_size", CallKind::Infallible);
  return h ? recordOf(h)->size : 0;
}

A_Err numThreads(A_long* count) {
  if (A_Err err = enter("AEGP_GetNumThreads")) return err;
  // The count includes the calling thread, which works as index 0. The indices iterateGeneric
  // passes on therefore run from 0 to count − 1 and can select per-thread storage.
  if (!count) return A_Err_PARAMETER;
  *count = ThreadPool::shared().threads();
  return A_Err_NONE;
}

A_Err iterateGeneric(A_long iterations, void* refcon, A_Err (*fn)(void*, A_long, A_long, A_long)) {
  if (A_Err err = enter("AEGP_IterateGeneric")) return err;
  if (!fn) return A_Err_PARAMETER;
  // Holds the error that came first in time, which need not belong to the lowest iteration.
  std::atomic<A_Err> first{A_Err_NONE};
  // Iterations go to the threads in blocks, about eight per thread: a block outweighs the
  // hand-over, and the blocks are still small enough to even out.
  ThreadPool& pool = ThreadPool::shared();
  // With 1000 iterations and 8 threads a block is 1000 / 64 = 15 iterations, which makes 67
  // blocks. The last one covers only 990 to 999. Small counts fall back to blocks of one.
  const long block = std::max(1L, static_cast<long>(iterations) / (pool.threads() * 8L));
  // Rounds up so the remainder gets its own block. With zero or negative iterations this is not
  // positive either, so run returns at once and the result is A_Err_NONE.
  const long blocks = (static_cast<long>(iterations) + block - 1) / block;
  pool.run(blocks, [&](int thread, long b) {
    const long end = std::min<long>(iterations, (b + 1) * block);
    for (long i = b * block; i < end; ++i) {
      // An error does not stop the loop: the remaining iterations still run, here and on the other
      // threads.
      const A_Err err = fn(refcon, thread, static_cast<A_long>(i), iterations);
      // The exchange overwrites its expected value when it fails, so a fresh A_Err_NONE is needed
      // for each attempt.
      A_Err none = A_Err_NONE;
      if (err != A_Err_NONE) first.compare_exchange_strong(none, err);
    }
  });
  return first.load();
}

PF_Err transferRectCall(PF_ProgPtr, PF_Quality quality, PF_ModeFlags flags, PF_Field field, const PF_Rect* srcRect,
                        const PF_EffectWorld* src, const PF_CompositeMode* mode, const PF_MaskWorld* mask,
                        A_long destX, A_long destY, PF_EffectWorld* dst) {
  if (PF_Err err = enter("transfer_rect")) return err;
  return transferRect(quality, flags, field, srcRect, src, mode, mask, destX, destY, dst);
}

PF_Err copyCall(PF_ProgPtr, PF_EffectWorld* src, PF_EffectWorld* dst, PF_Rect* srcRect, PF_Rect* dstRect) {
  if (PF_Err err = enter("copy")) return err;
  return copyWorld(src, dst, srcRect, dstRect);
}

PF_Err fillCall(PF_ProgPtr, const PF_Pixel* color, const PF_Rect* rect, PF_EffectWorld* world) {
  if (PF_Err err = enter("fill")) return err;
  return fillWorld(color, rect, world);
}

PF_Err transformWorldCall(PF_ProgPtr, PF_Quality quality, PF_ModeFlags flags, PF_Field field,
                          const PF_EffectWorld* src, const PF_CompositeMode* mode, const PF_MaskWorld* mask,
                          const PF_FloatMatrix* matrices, A_long count, PF_Boolean src2dst, const PF_Rect* destRect,
                          PF_EffectWorld* dst) {
  if (PF_Err err = enter("transform_world")) return err;
  return transformWorld(quality, flags, field, src, mode, mask, matrices, count, src2dst, destRect, dst);
}

// The tables are filled by position, so the order must match the members of the suite structs.
// They are registered by address and live as long as the program.
const PF_WorldSuite2 worldSuite{newWorld, disposeWorld, getPixelFormat};
const PF_HandleSuite2 handleSuite{newHandle, lockHandle, unlockHandle, disposeHandle, handleSize};
const AEGP_IterateSuite1 iterateSuite{numThreads, iterateGeneric};
const PF_WorldTransformSuite1 transformSuite{transferRectCall};

}  // namespace

void registerWorldSuites(SuiteRegistry& registry) {
  registry.add(kPFWorldSuite, kPFWorldSuiteVersion2, &worldSuite);
  registry.add(kPFHandleSuite, kPFHandleSuiteVersion2, &handleSuite);
  registry.add(kAEGPIterateSuite, kAEGPIterateSuiteVersion1, &iterateSuite);
  registry.add(kPFWorldTransformSuite, kPFWorldTransformSuiteVersion1, &transformSuite);
}

void fillImagingCallbacks(PF_UtilCallbacks* utils) {
  // Only these three members are set; the rest of the table stays as the caller prepared it.
  utils->copy = copyCall;
  utils->fill = fillCall;
  utils->transform_world = transformWorldCall;
}

}  // namespace pvh
