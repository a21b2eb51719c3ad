// The allocator's arenas stay capped when many threads allocate at once, as the load workers do. A
// program of its own: the cap must come before the first thread, and arenas, once made, stay.
// Exits 0 when the cap held, 1 when it did not, 77 (skipped) under a sanitizer's own allocator.

#include <malloc.h>

#include <barrier>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/memory.h"

int main() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  return 77;
#else
  ::unsetenv("MALLOC_ARENA_MAX");
  const int cap = pf::capAllocatorArenas();
  if (cap != pf::kAllocatorArenas) {
    std::fprintf(stderr, "the cap was not set (%d)\n", cap);
    return 1;
  }
  // Sixteen threads alive at once, each allocating: without a cap each would get an arena of its own.
  constexpr int kThreads = 16;
  std::barrier together(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i)
    threads.emplace_back([&] {
      together.arrive_and_wait();
      std::vector<void*> blocks;
      for (int n = 0; n < 64; ++n) blocks.push_back(std::malloc(4096 + 64 * n));
      together.arrive_and_wait();
      for (void* b : blocks) std::free(b);
    });
  for (auto& t : threads) t.join();

  char* text = nullptr;
  std::size_t size = 0;
  std::FILE* out = ::open_memstream(&text, &size);
  if (!out || ::malloc_info(0, out) != 0) return 1;
  std::fclose(out);
  int arenas = 0;
  for (std::string_view rest(text, size); rest.find("<heap nr=") != std::string_view::npos; ++arenas)
    rest.remove_prefix(rest.find("<heap nr=") + 1);
  std::free(text);
  std::printf("%d arenas for %d threads (cap %d)\n", arenas, kThreads, cap);
  return arenas >= 1 && arenas <= cap ? 0 : 1;
#endif
}
