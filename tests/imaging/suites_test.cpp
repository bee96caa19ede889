/*
 * Calls the world, handle and transform suites the way a plug-in does, through function tables
 * found in the shared core. Results are checked together with the core's ledger, which tracks what
 * is still held, and its fault switch, which makes a chosen call fail. Both are shared state, so
 * the fixture resets them around each test. A test that wants the next call to fail resets the
 * call count before arming its plan.
 */
#include "AE_Suites.h"
#include "core.h"
#include "suites_world.h"
#include "worlds.h"

namespace {

class WorldSuites : public ::testing::Test {
 protected:
  void SetUp() override {
    pvh::registerWorldSuites(pvh::core().suites);
    pvh::core().ledger.clear();
    pvh::core().faults.disarm();
    world = static_cast<const PF_WorldSuite2*>(pvh::core().suites.find(kPFWorldSuite, kPFWorldSuiteVersion2));
    handles = static_cast<const PF_HandleSuite2*>(pvh::core().suites.find(kPFHandleSuite, kPFHandleSuiteVersion2));
    // A fatal failure in SetUp keeps the test body from running, so the bodies can use both tables
    // unchecked.
    ASSERT_NE(world, nullptr);
    ASSERT_NE(handles, nullptr);
  }
  void TearDown() override {
    // A test may end with a plan still armed, as the allocation test does; without this the fault
    // could strike a later test.
    pvh::core().faults.disarm();
    pvh::core().ledger.clear();
  }
  const PF_WorldSuite2* world = nullptr;
  const PF_HandleSuite2* handles = nullptr;
};

TEST_F(WorldSuites, NewWorldIsClearedTaggedAndHeldUntilDisposed) {
  for (PF_PixelFormat f : {PF_PixelFormat_ARGB32, PF_PixelFormat_ARGB64, PF_PixelFormat_ARGB128}) {
    PF_EffectWorld w{};
    ASSERT_EQ(world->PF_NewWorld(nullptr, 9, 4, TRUE, f, &w), PF_Err_NONE);
    EXPECT_EQ(pvh::core().ledger.count(pvh::Held::World), 1);
    PF_PixelFormat got = PF_PixelFormat_INVALID;
    ASSERT_EQ(world->PF_GetPixelFormat(&w, &got), PF_Err_NONE);
    EXPECT_EQ(got, f);
    EXPECT_EQ(w.width, 9);
    EXPECT_EQ(w.height, 4);
    EXPECT_GT(w.rowbytes, 9 * pvh::pixelBytes(f));
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 9; ++x) ASSERT_EQ(pvh::readPixel(w, x, y).a, 0);
    // The copy lies at another address, so the format must be found from the record's contents and
    // not from where the record is.
    PF_EffectWorld copy = w;  // the plug-in may keep copies of the record
    ASSERT_EQ(world->PF_GetPixelFormat(&copy, &got), PF_Err_NONE);
    ASSERT_EQ(world->PF_DisposeWorld(nullptr, &w), PF_Err_NONE);
    EXPECT_TRUE(pvh::core().ledger.empty());
  }
}

TEST_F(WorldSuites, RefusesBadRequestsAndWorldsItDidNotMake) {
  PF_EffectWorld w{};
  EXPECT_NE(world->PF_NewWorld(nullptr, 0, 4, TRUE, PF_PixelFormat_ARGB32, &w), PF_Err_NONE);
  EXPECT_NE(world->PF_NewWorld(nullptr, 4, 4, TRUE, PF_PixelFormat_INVALID, &w), PF_Err_NONE);
  OwnedWorld hostOwn(3, 3, PF_PixelFormat_ARGB32);
  // The record points at real pixels, but they did not come from PF_NewWorld. Disposal must refuse
  // it, note the misuse and leave the memory to hostOwn.
  PF_EffectWorld record = hostOwn.w;
  EXPECT_EQ(world->PF_DisposeWorld(nullptr, &record), PF_Err_BAD_CALLBACK_PARAM);
  EXPECT_EQ(pvh::core().ledger.misuse().size(), 1u);
  EXPECT_NE(hostOwn->data, nullptr) << "the host's own world survives";
  // An all-zero record belongs to no world, so asking for its format is an error, not a guess.
  PF_EffectWorld stranger{};
  PF_PixelFormat f;
  EXPECT_EQ(world->PF_GetPixelFormat(&stranger, &f), PF_Err_BAD_CALLBACK_PARAM);
}

TEST_F(WorldSuites, InjectedAllocationFailureIsOutOfMemoryAndHoldsNothing) {
  pvh::FaultPlan plan;
  // Calls count from one, so the first call after resetCount fails.
  plan.failAt = 1;
  plan.kind = pvh::FaultKind::Allocation;
  pvh::core().faults.resetCount();
  pvh::core().faults.arm(plan);
  PF_EffectWorld w{};
  EXPECT_NE(world->PF_NewWorld(nullptr, 4, 4, TRUE, PF_PixelFormat_ARGB32, &w), PF_Err_NONE);
  EXPECT_EQ(w.data, nullptr);
  EXPECT_TRUE(pvh::core().ledger.empty());
  // The first attempt has used up call number one; resetting the count makes the handle request
  // number one again.
  pvh::core().faults.resetCount();
  pvh::core().faults.arm(plan);
  EXPECT_EQ(handles->host_new_handle(4), nullptr);
  EXPECT_TRUE(pvh::core().ledger.empty());
}

TEST_F(WorldSuites, HandlesLockToTheirBlockAndAreAccounted) {
  PF_Handle h = handles->host_new_handle(4);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(pvh::core().ledger.count(pvh::Held::Handle), 1);
  EXPECT_EQ(handles->host_get_handle_size(h), 4u);
  void* block = handles->host_lock_handle(h);
  ASSERT_NE(block, nullptr);
  // Locking yields the same block that dereferencing the handle does.
  EXPECT_EQ(block, *h);
  // Writes the last of the four bytes, the furthest index the requested size allows.
  static_cast<unsigned char*>(block)[3] = 7;
  handles->host_unlock_handle(h);
  // A proper lock, unlock and dispose sequence must leave the ledger empty and record no misuse.
  handles->host_dispose_handle(h);
  EXPECT_TRUE(pvh::core().ledger.empty());
  EXPECT_TRUE(pvh::core().ledger.misuse().empty());
}

TEST_F(WorldSuites, TransferSuiteAndUtilCallbacksGoThroughTheFaultSwitch) {
  const auto* transfer = static_cast<const PF_WorldTransformSuite1*>(
      pvh::core().suites.find(kPFWorldTransformSuite, kPFWorldTransformSuiteVersion1));
  ASSERT_NE(transfer, nullptr);
  // Zeroed first, so that the null checks below show which callbacks fillImagingCallbacks has set.
  PF_UtilCallbacks utils{};
  pvh::fillImagingCallbacks(&utils);
  ASSERT_NE(utils.copy, nullptr);
  ASSERT_NE(utils.fill, nullptr);
  ASSERT_NE(utils.transform_world, nullptr);
  OwnedWorld a(2, 2, PF_PixelFormat_ARGB32), b(2, 2, PF_PixelFormat_ARGB32);
  pvh::FaultPlan plan;
  plan.failAt = 1;
  plan.code = 0x77;
  pvh::core().faults.resetCount();
  pvh::core().faults.arm(plan);
  // The first call returns the plan's code unchanged. The identical second call succeeds, because
  // the plan names call number one only.
  EXPECT_EQ(utils.fill(nullptr, nullptr, nullptr, a.get()), 0x77);
  EXPECT_EQ(utils.fill(nullptr, nullptr, nullptr, a.get()), PF_Err_NONE);
  EXPECT_EQ(utils.copy(nullptr, a.get(), b.get(), nullptr, nullptr), PF_Err_NONE);
  PF_CompositeMode over = modeOf(PF_Xfer_IN_FRONT);
  // The plan's call has passed by now, so the transfer is expected to run normally through the
  // suite's own table.
  EXPECT_EQ(transfer->transfer_rect(nullptr, PF_Quality_HI, PF_MF_Alpha_STRAIGHT, PF_Field_FRAME, nullptr, a.get(),
                                    &over, nullptr, 0, 0, b.get()),
            PF_Err_NONE);
}

}  // namespace
