#pragma once
// Running out of memory on purpose, for tests.
//
// LargeAllocationsFail is an injected allocator failure: while one lives, every operator new of at
// least `bytes` throws std::bad_alloc, as it does when memory is short. Only a program that compiles
// allocation_limit.cpp has its operator new replaced.
//
// runInChild and limitAddressSpace run a test's body in a child process under a real limit
// (setrlimit(RLIMIT_AS)), so the body can run out of memory and the test see whether it lived. Under
// AddressSanitizer an address-space limit cannot work (its shadow memory reserves terabytes), and
// limitAddressSpace limits what operator new may hold at once instead: an injected failure that, like
// the real limit, makes room again when memory is freed.

#include <cstddef>
#include <functional>
#include <string>

namespace k5::test {

class LargeAllocationsFail {
 public:
  explicit LargeAllocationsFail(std::size_t bytes);
  ~LargeAllocationsFail();
  LargeAllocationsFail(const LargeAllocationsFail&) = delete;
  LargeAllocationsFail& operator=(const LargeAllocationsFail&) = delete;
  // Allocations refused since it began.
  std::size_t refused() const;
};

// Whether limitAddressSpace sets a real limit (false under AddressSanitizer).
bool addressSpaceLimitWorks();

// From now on the process may map at most `more` bytes beyond what it maps now (in the child that
// runInChild made); a later call lowers the limit again.
void limitAddressSpace(std::size_t more);

struct ChildResult {
  bool exited = false;  // false when the child was killed by a signal
  int status = -1;      // its exit status, or the signal
  std::string said;     // what the child wrote with tell()
};
// Runs body in a child process; its result is the child's exit status. The child's gtest knows
// nothing of the parent: the body reports with tell() and its result.
ChildResult runInChild(const std::function<int()>& body);
void tell(const std::string& line);

}  // namespace k5::test
