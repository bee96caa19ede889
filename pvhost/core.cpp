/*
 * Keeps the host's record of what the plug-in holds, lets a chosen call fail on purpose, and hands
 * out suites by name and version through the basic suite table. A suite is looked up in the
 * registry and, once found, entered in the ledger; its release takes it out again. One
 * process-wide object holds this state. The ledger guards its data with a lock but the registry
 * has none, so suites must be added before several threads look them up.
 */
#include "core.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace pvh {

// The switch has no default, so compilers that check enum switches can point out a kind added
// later.
const char* heldName(Held kind) {
  switch (kind) {
    case Held::Suite: return "suite";
    case Held::World: return "world";
    case Held::Handle: return "handle";
    case Held::EffectHandle: return "effect handle";
    case Held::Stream: return "stream";
    case Held::TextOutlines: return "text outlines";
    case Held::Param: return "checked-out parameter";
    case Held::UndoGroup: return "undo group";
    case Held::LayerPixels: return "layer pixels";
  }
  return "?";
}

void Ledger::take(Held kind, const std::string& what) {
  std::lock_guard<std::mutex> lock(mutex_);
  // A new entry starts at 0, so the same thing taken twice counts 2 and must be given back twice.
  ++held_[{kind, what}];
}

bool Ledger::give(Held kind, const std::string& what) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = held_.find({kind, what});
  if (it == held_.end()) {
    // A release without a matching take is noted as misuse, and the count never goes below zero.
    misuse_.push_back(std::string("released a ") + heldName(kind) + " not held: " + what);
    return false;
  }
  // Entries are erased at zero, which is why empty() need only look at the map.
  if (--it->second == 0) held_.erase(it);
  return true;
}

long Ledger::count(Held kind) const {
  std::lock_guard<std::mutex> lock(mutex_);
  long n = 0;
  // Adds up the counts, not the entries: one suite held twice and another held once give 3.
  for (const auto& [key, c] : held_)
    if (key.first == kind) n += c;
  return n;
}

bool Ledger::empty() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return held_.empty();
}

std::string Ledger::describe() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::ostringstream out;
  for (const auto& [key, c] : held_) out << heldName(key.first) << " " << key.second << " x" << c << "\n";
  return out.str();
}

std::vector<std::string> Ledger::misuse() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return misuse_;
}

// Forgets without releasing anything. Something taken before this and given back later will be
// noted as misuse.
void Ledger::clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  held_.clear();
  misuse_.clear();
}

void Faults::arm(const FaultPlan& plan) {
  std::lock_guard<std::mutex> lock(mutex_);
  kind_ = plan.kind;
  code_ = plan.code;
  firedAt_.clear();
  fired_ = false;
  calls_ = 0;
  // Set last, because onCall reads it without the lock and the rest of the plan should be in place
  // by then. Calls count from 1, so 3 means the third call from now.
  failAt_ = plan.failAt;
}

// onCall's number is at least 1, so 0 never matches. What has fired stays readable.
void Faults::disarm() { failAt_ = 0; }

void Faults::resetCount() {
  // An armed plan stays armed, and its call number now counts from here.
  calls_ = 0;
  std::lock_guard<std::mutex> lock(mutex_);
  log_.clear();
}

std::string Faults::firedAt() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return firedAt_;
}

void Faults::setLogging(bool on) {
  std::lock_guard<std::mutex> lock(mutex_);
  logging_ = on;
  // The log is emptied when switched off too, so it must be read before that.
  log_.clear();
}

std::vector<std::string> Faults::log() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return log_;
}

A_Err Faults::onCall(const char* call, CallKind kind) {
  // Infallible calls are counted too. If the chosen number falls on one, nothing fails: with
  // failAt 2 and the calls acquire, release, acquire, the count has already passed 2 when the next
  // acquire comes.
  const long n = ++calls_;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (logging_) log_.emplace_back(call);
  }
  if (kind == CallKind::Infallible || failAt_.load() != n) return 0;
  std::lock_guard<std::mutex> lock(mutex_);
  A_Err err = 0;
  // A failing acquire reports a missing suite whatever the plan says. An allocating call gives the
  // plan's code or else out of memory, while other calls fail only under an ErrorCode plan;
  // otherwise err stays 0 and the fault does not count as fired.
  switch (kind) {
    case CallKind::Acquire: err = kSPSuiteNotFoundError; break;
    case CallKind::Allocating: err = kind_ == FaultKind::ErrorCode ? code_ : PF_Err_OUT_OF_MEMORY; break;
    default: err = kind_ == FaultKind::ErrorCode ? code_ : 0; break;
  }
  if (err != 0) {
    fired_ = true;
    firedAt_ = call;
  }
  return err;
}

void SuiteRegistry::add(const std::string& name, A_long version, const void* table) {
  // Only the pointer is kept, so the table must outlive the registry. Adding the same name and
  // version again replaces the earlier table.
  tables_[{name, version}] = table;
}

const void* SuiteRegistry::find(const std::string& name, A_long version) const {
  // The version must match exactly; a neighbouring one is not offered instead.
  auto it = tables_.find({name, version});
  return it == tables_.end() ? nullptr : it->second;
}

Core& core() {
  static Core instance;
  return instance;
}

std::string addressName(const void* p) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%p", p);
  return buf;
}

namespace {

// Acquire and release must build the same text, since the ledger matches them by it.
std::string suiteKey(const char* name, A_long version) {
  return std::string(name != nullptr ? name : "(null)") + " v" + std::to_string(version);
}

SPErr acquireSuite(const char* name, A_long version, const void** suite) {
  // Cleared first, so each failure below leaves the caller with a null pointer. The ledger entry
  // is made only once the table is found, so a failed acquire needs no release.
  if (suite != nullptr) *suite = nullptr;
  if (name == nullptr || suite == nullptr) return kSPSuiteNotFoundError;
  if (enter("AcquireSuite", CallKind::Acquire) != 0) return kSPSuiteNotFoundError;
  const void* table = core().suites.find(name, version);
  if (table == nullptr) return kSPSuiteNotFoundError;
  core().ledger.take(Held::Suite, suiteKey(name, version));
  *suite = table;
  return kSPNoError;
}

SPErr releaseSuite(const char* name, A_long version) {
  enter("ReleaseSuite", CallKind::Infallible);
  // A suite the registry does not know is an error and leaves the ledger alone. A known suite that
  // is not held is noted as misuse, yet the caller gets no error.
  if (name == nullptr || core().suites.find(name, version) == nullptr) return kSPSuiteNotFoundError;
  core().ledger.give(Held::Suite, suiteKey(name, version));
  return kSPNoError;
}

A_Boolean isEqual(const char* a, const char* b) { return a != nullptr && b != nullptr && std::strcmp(a, b) == 0; }

SPErr allocateBlock(size_t size, void** block) {
  if (block == nullptr) return A_Err_PARAMETER;
  *block = nullptr;
  if (enter("AllocateBlock", CallKind::Allocating) != 0) return A_Err_ALLOC;
  *block = std::malloc(size == 0 ? 1 : size);
  // A size of 0 is raised to 1 above because malloc(0) may return null, which would look like a
  // failure here.
  return *block != nullptr ? kSPNoError : static_cast<SPErr>(A_Err_ALLOC);
}

SPErr freeBlock(void* block) {
  std::free(block);
  return kSPNoError;
}

SPErr reallocateBlock(void* block, size_t size, void** out) {
  if (out == nullptr) return A_Err_PARAMETER;
  // realloc with size 0 may free the block, so at least 1 byte is asked for. On failure the old
  // block stays valid and out is left untouched.
  void* p = std::realloc(block, size == 0 ? 1 : size);
  if (p == nullptr) return A_Err_ALLOC;
  *out = p;
  return kSPNoError;
}

SPErr undefined() { return kSPSuiteNotFoundError; }

// Filled by position, so the order must follow the fields of SPBasicSuite.
SPBasicSuite basicSuite = {acquireSuite, releaseSuite, isEqual, allocateBlock, freeBlock, reallocateBlock, undefined};

}  // namespace

SPBasicSuite* broker() { return &basicSuite; }

}  // namespace pvh
