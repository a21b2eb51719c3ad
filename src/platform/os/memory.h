#pragma once
// Large buffers. Pictures and the files they come from run to hundreds of megabytes; faulting such a
// buffer in page by page costs more than filling it, so the kernel is asked for huge pages and the
// pages are faulted in on several threads at once.

#include <cstddef>
#include <cstdint>

namespace pf {

// Asks for the whole 2 MiB pages inside the buffer to be backed by transparent huge pages, and has a
// large buffer's pages faulted in (as zeros) on several threads before the caller fills it. Call it
// after reserving and before the first write. A no-op for small buffers and where the kernel declines.
void adviseHugePages(const void* data, std::size_t bytes);

// The machine's physical memory, in bytes (4 GiB when it cannot be told).
std::int64_t physicalMemoryBytes();
// The allocator gives every thread that allocates an arena of its own (up to eight per core), and
// each arena keeps the memory its thread freed for that thread's next requests: the load workers,
// one per core, each held on to the planes of the largest pictures it had decoded, hundreds of
// megabytes over a large folder. The program caps the arenas at its start, before any thread runs;
// MALLOC_ARENA_MAX in the environment still decides when it is set. Returns the cap in force (0:
// the allocator's own rule).
inline constexpr int kAllocatorArenas = 2;
int capAllocatorArenas(int arenas = kAllocatorArenas);

}  // namespace pf
