// The simulated host's core: the ledger of what the plug-in holds, fault injection into host
// calls, and the suite broker. One core per process; every host call goes through enter().
#pragma once
#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "AE_Suites.h"
#include "SPBasic.h"

namespace pvh {

enum class Held { Suite, World, Handle, EffectHandle, Stream, TextOutlines, Param, UndoGroup, LayerPixels };
const char* heldName(Held kind);

// Counts what the plug-in holds, by kind and by a name (a suite's "name v3", a world's address...).
class Ledger {
 public:
  void take(Held kind, const std::string& what);
  // False when the plug-in gives back something it does not hold.
  bool give(Held kind, const std::string& what);
  long count(Held kind) const;
  bool empty() const;
  std::string describe() const;  // one line per item still held; empty when nothing is held
  std::vector<std::string> misuse() const;  // releases of things not held
  void clear();

 private:
  mutable std::mutex mutex_;
  std::map<std::pair<Held, std::string>, long> held_;
  std::vector<std::string> misuse_;
};

// How a host call can fail when a fault is injected at it.
enum class CallKind {
  Plain,        // returns an error code
  Acquire,      // a suite acquisition: the suite is refused
  Allocating,   // creates memory (worlds, handles): may fail as out of memory
  Infallible,   // cannot report failure (void results, maths); counted but never failed
};

enum class FaultKind { ErrorCode, RefuseSuite, Allocation };

struct FaultPlan {
  long failAt = 0;  // the N-th counted call fails (1-based); 0 disarms
  FaultKind kind = FaultKind::ErrorCode;
  A_Err code = 0x4B1D;  // error returned for ErrorCode faults
};

class Faults {
 public:
  void arm(const FaultPlan& plan);
  void disarm();
  void resetCount();
  long calls() const { return calls_.load(); }
  bool fired() const { return fired_.load(); }
  std::string firedAt() const;
  // Counts one call. Returns 0 to proceed, or the error the call must report. Acquire calls
  // that must fail return kSPSuiteNotFoundError; Allocating calls fail under every kind.
  A_Err onCall(const char* call, CallKind kind);
  void setLogging(bool on);
  std::vector<std::string> log() const;

 private:
  std::atomic<long> calls_{0};
  std::atomic<long> failAt_{0};
  std::atomic<bool> fired_{false};
  FaultKind kind_ = FaultKind::ErrorCode;
  A_Err code_ = 0;
  mutable std::mutex mutex_;
  std::string firedAt_;
  bool logging_ = false;
  std::vector<std::string> log_;
};

// Suite tables by name and version.
class SuiteRegistry {
 public:
  void add(const std::string& name, A_long version, const void* table);
  const void* find(const std::string& name, A_long version) const;

 private:
  std::map<std::pair<std::string, A_long>, const void*> tables_;
};

struct Core {
  Ledger ledger;
  Faults faults;
  SuiteRegistry suites;
};

Core& core();

// Counts a host call and returns the error it must report (0: go on).
inline A_Err enter(const char* call, CallKind kind = CallKind::Plain) { return core().faults.onCall(call, kind); }

// The broker handed to the plug-in as pica_basicP.
SPBasicSuite* broker();

std::string addressName(const void* p);

}  // namespace pvh
