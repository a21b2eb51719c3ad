#include "platform/os/memory.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>

#include <algorithm>
#include <cstdint>
#include <system_error>
#include <thread>
#include <vector>

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23  // Linux 5.14; older kernels refuse it, which is harmless
#endif

namespace pf {

namespace {

constexpr std::uintptr_t kHuge = std::uintptr_t{1} << 21;
// Below this the threads cost more than they save.
constexpr std::size_t kPrefaultBytes = std::size_t{16} << 20;
constexpr unsigned kPrefaultThreads = 8;

}  // namespace

void adviseHugePages(const void* data, std::size_t bytes) {
  if (bytes < 2 * kHuge) return;
  auto begin = (reinterpret_cast<std::uintptr_t>(data) + kHuge - 1) & ~(kHuge - 1);
  auto end = (reinterpret_cast<std::uintptr_t>(data) + bytes) & ~(kHuge - 1);
  if (end <= begin) return;
  ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
  if (bytes < kPrefaultBytes) return;
  // The kernel clears each page as it first faults in: for a picture that is a good part of its
  // load, and the work splits well between threads.
  unsigned threads = std::min(kPrefaultThreads, std::max(1u, std::thread::hardware_concurrency()));
  std::uintptr_t chunk = ((end - begin) / threads + kHuge - 1) & ~(kHuge - 1);
  std::vector<std::thread> workers;
  for (std::uintptr_t at = begin; at < end; at += chunk) {
    std::uintptr_t stop = std::min(end, at + chunk);
    auto populate = [at, stop] { ::madvise(reinterpret_cast<void*>(at), stop - at, MADV_POPULATE_WRITE); };
    try {
      workers.emplace_back(populate);
    } catch (const std::system_error&) {
      populate();
    }
  }
  for (auto& w : workers) w.join();
}

std::int64_t physicalMemoryBytes() {
  long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
  return pages > 0 && pageSize > 0 ? static_cast<std::int64_t>(pages) * pageSize : (std::int64_t{4} << 30);
}

int capAllocatorArenas(int arenas) {
  if (const char* set = std::getenv("MALLOC_ARENA_MAX"); set && *set) return std::atoi(set);
  if (arenas < 1) return 0;
  return mallopt(M_ARENA_MAX, arenas) == 1 ? arenas : 0;
}

}  // namespace pf
