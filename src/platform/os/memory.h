#pragma once
// Large buffers. Pictures and the files they come from run to hundreds of megabytes; faulting such a
// buffer in page by page costs more than filling it, so the kernel is asked for huge pages.

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>

namespace pf {

// Asks for the whole 2 MiB pages inside the buffer to be backed by transparent huge pages. Call it
// after reserving and before the first write. A no-op for small buffers and where the kernel declines.
inline void adviseHugePages(const void* data, std::size_t bytes) {
#ifdef MADV_HUGEPAGE
  constexpr std::uintptr_t kHuge = std::uintptr_t{1} << 21;
  if (bytes < 2 * kHuge) return;
  auto begin = (reinterpret_cast<std::uintptr_t>(data) + kHuge - 1) & ~(kHuge - 1);
  auto end = (reinterpret_cast<std::uintptr_t>(data) + bytes) & ~(kHuge - 1);
  if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
  (void)data;
  (void)bytes;
#endif
}

}  // namespace pf
