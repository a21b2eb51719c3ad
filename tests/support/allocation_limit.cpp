/*
 * Replaces the global operator new and delete so that tests can make allocations fail, and runs
 * test bodies in a forked child. The replaced operators go through allocate and release, which
 * keep a running total of the bytes held and refuse requests by size or by total. A child reports
 * through a pipe: tell writes to it, and runInChild collects the text until the pipe closes and
 * then fetches the exit status. Limits set by limitAddressSpace are meant for such a child, as
 * they stay with the process that sets them.
 */
#include "support/allocation_limit.h"

#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>

namespace {

// Requests of this size or more are refused; 0 means no such limit. It is initialised at compile
// time, so allocations made before main can already read it.
std::atomic<std::size_t> failFrom{0};
std::atomic<std::size_t> refusals{0};
// What operator new holds now, and the most it may hold (0: no limit): the stand-in for an
// address-space limit, under which memory given back makes room again.
std::atomic<std::int64_t> live{0};
std::atomic<std::int64_t> liveLimit{0};
// Set only in the child of runInChild; elsewhere it stays -1 and tell does nothing.
int tellFd = -1;

void* allocate(std::size_t n) {
  const std::size_t limit = failFrom.load(std::memory_order_relaxed);
  const std::int64_t most = liveLimit.load(std::memory_order_relaxed);
  if ((limit != 0 && n >= limit) || (most != 0 && live.load(std::memory_order_relaxed) + static_cast<std::int64_t>(n) > most)) {
    refusals.fetch_add(1, std::memory_order_relaxed);
    throw std::bad_alloc();
  }
  // A request for 0 bytes asks for 1, since operator new must not return null and malloc(0) may.
  if (void* p = std::malloc(n ? n : 1)) {
    // Counts the usable size rather than n, because release can ask for that same figure again;
    // the sum then returns to where it was.
    live.fetch_add(static_cast<std::int64_t>(malloc_usable_size(p)), std::memory_order_relaxed);
    return p;
  }
  throw std::bad_alloc();
}

void release(void* p) {
  if (!p) return;
  live.fetch_sub(static_cast<std::int64_t>(malloc_usable_size(p)), std::memory_order_relaxed);
  std::free(p);
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// Clang answers through __has_feature. The test is nested because a compiler without it could not
// parse the call in the same condition.
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// The first number in statm is the total mapped size in pages, the quantity RLIMIT_AS restricts.
// Gives 0 when it cannot be read.
std::size_t mappedBytes() {
  std::FILE* f = std::fopen("/proc/self/statm", "r");
  if (!f) return 0;
  unsigned long pages = 0;
  if (std::fscanf(f, "%lu", &pages) != 1) pages = 0;
  std::fclose(f);
  return pages * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

}  // namespace

void* operator new(std::size_t n) { return allocate(n); }
void* operator new[](std::size_t n) { return allocate(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  // The function is noexcept, so an exception that got out would end the program; the nothrow form
  // reports failure as null.
  try {
    return allocate(n);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
  try {
    return allocate(n);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { release(p); }

namespace k5::test {

LargeAllocationsFail::LargeAllocationsFail(std::size_t bytes) {
  refusals = 0;
  failFrom = bytes;
}
// Sets 0 and not an earlier value, so two of these cannot be nested: the end of the inner one
// lifts the limit of the outer.
LargeAllocationsFail::~LargeAllocationsFail() { failFrom = 0; }
std::size_t LargeAllocationsFail::refused() const { return refusals.load(); }

bool addressSpaceLimitWorks() { return !kSanitized; }

void limitAddressSpace(std::size_t more) {
  if (kSanitized) {
    liveLimit = live.load() + static_cast<std::int64_t>(more);
    return;
  }
  rlimit limit{};
  // The hard limit is lowered along with the soft one, and an ordinary process cannot raise it
  // again. That is why this belongs in a child.
  limit.rlim_cur = limit.rlim_max = mappedBytes() + more;
  setrlimit(RLIMIT_AS, &limit);
}

void tell(const std::string& line) {
  if (tellFd < 0) return;
  std::string text = line + "\n";
  // A write to a pipe may take only part of the text, so the rest is sent from where it stopped.
  for (std::size_t at = 0; at < text.size();) {
    ssize_t n = ::write(tellFd, text.data() + at, text.size() - at);
    if (n <= 0) return;
    at += static_cast<std::size_t>(n);
  }
}

ChildResult runInChild(const std::function<int()>& body) {
  ChildResult result;
  int fds[2];
  if (::pipe(fds) != 0) return result;
  // Output still buffered would be copied into the child by the fork and printed twice, as the
  // child flushes too.
  std::fflush(nullptr);
  pid_t child = ::fork();
  if (child < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    return result;
  }
  if (child == 0) {
    ::close(fds[0]);
    tellFd = fds[1];
    // Large blocks are mapped and unmapped one by one, so what the limit counts is what lives: by
    // default the C library keeps freed blocks for reuse, which a limit cannot see.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    mallopt(M_TRIM_THRESHOLD, 128 * 1024);
    // Stays 1 when the body throws, so an escaped exception never looks like success.
    int status = 1;
    try {
      status = body();
    } catch (const std::exception& e) {
      tell(std::string("escaped: ") + e.what());
    } catch (...) {
      tell("escaped");
    }
    // _exit skips exit handlers and static destructors, which are the parent's business, and it
    // does not flush, so that is done by hand.
    std::fflush(nullptr);
    ::_exit(status);
  }
  ::close(fds[1]);
  char buffer[4096];
  // Read before waiting: a child that filled the pipe would block while the parent waited for it.
  // The loop ends once no write end is open, which is why the parent has closed its own.
  for (;;) {
    ssize_t n = ::read(fds[0], buffer, sizeof buffer);
    if (n <= 0) break;
    result.said.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fds[0]);
  int status = 0;
  if (::waitpid(child, &status, 0) != child) return result;
  result.exited = WIFEXITED(status);
  // Only the low eight bits of the body's result arrive, so 256 would read as 0. After a signal
  // this holds its number, such as 9 for SIGKILL, with exited false.
  result.status = result.exited ? WEXITSTATUS(status) : WTERMSIG(status);
  return result;
}

}  // namespace k5::test
