/*
 * Decides which slide comes next, how long each one stays, in what order a list plays and where
 * the view sits. The functions hold no state: index, count and generator come from the caller, and
 * the generator advances with each draw. tickStep can return an index equal to count when cycling,
 * which boundedIndex turns into 0, so the two belong together.
 */
#include "publish/slideshow_steps.h"

#include <algorithm>

namespace k5 {

SlideDirection slideDirectionFrom(std::string_view text) {
  const char first = text.empty() ? 'f' : text.front();
  if (first == 'b' || first == 'B') return SlideDirection::Backward;
  if (first == 'r' || first == 'R') return SlideDirection::Random;
  return SlideDirection::Forward;
}

int slideDelayFrom(long setting) {
  // Zero is caught before the clamp, which would otherwise make it 1; negative settings do become
  // 1.
  if (setting == 0) return kDefaultDelay;
  return static_cast<int>(std::clamp<long>(setting, kMinDelay, kMaxDelay));
}

int countdownFor(long delaySetting) { return slideDelayFrom(delaySetting) * kTicksPerDelayUnit; }

int drawBelow(Random15& random, int count) {
  if (count <= 0) return 0;
  if (count <= Random15::kMax + 1) return static_cast<int>(static_cast<unsigned>(random.next()) % static_cast<unsigned>(count));
  const unsigned high = static_cast<unsigned>(random.next());
  // The two draws sit in separate statements so that their order is fixed and a given generator
  // state repeats the same result.
  const unsigned wide = high << 15 | static_cast<unsigned>(random.next());
  return static_cast<int>(wide % static_cast<unsigned>(count));
}

SlideStep tickStep(int index, int count, SlideDirection direction, bool cycle, Random15& random) {
  switch (direction) {
    case SlideDirection::Forward: ++index; break;
    case SlideDirection::Backward: --index; break;
    case SlideDirection::Random:
      if (count > 0) index = drawBelow(random, count);
      break;
  }
  // With 5 entries, forward from 4 gives 5: without cycle that ends the show at 4, with cycle 5 is
  // returned as it is. Backward from 0 ends at 0 whatever cycle says.
  if (index < 0 || (index == count && !cycle)) return {index < 0 ? 0 : count - 1, true};
  return {index, false};
}

int boundedIndex(int index, int count) {
  if (count <= 0) return index;
  if (index < 0) return count - 1;
  if (index > count - 1) return 0;
  return index;
}

std::vector<std::string> shuffled(const std::vector<std::string>& entries, Random15& random) {
  // The j-th of the entries still left is found in a tree of counts: a long list shuffles in
  // n log n steps instead of moving the rest of the list down at every draw.
  const int n = static_cast<int>(entries.size());
  std::vector<int> tree(static_cast<std::size_t>(n) + 1, 0);
  for (int i = 1; i <= n; ++i) {
    // Each node counts the entries left in the i & -i places ending at i. Passing its finished sum
    // to the next node up builds the tree in one pass.
    tree[static_cast<std::size_t>(i)] += 1;
    const int up = i + (i & -i);
    if (up <= n) tree[static_cast<std::size_t>(up)] += tree[static_cast<std::size_t>(i)];
  }
  int top = 1;
  while (top * 2 <= n) top *= 2;
  std::vector<std::string> out(entries.size());
  for (int i = n - 1; i >= 0; --i) {
    int rank = drawBelow(random, i + 1) + 1;  // the rank-th entry left, counted from 1
    int at = 0;
    // The descent skips every block holding fewer than rank entries. With 5 entries and rank 3,
    // the block of 4 is too large, the block of 2 is skipped leaving rank 1, and at ends at 2, the
    // third entry.
    for (int step = top; step > 0; step /= 2)
      if (at + step <= n && tree[static_cast<std::size_t>(at + step)] < rank) {
        at += step;
        rank -= tree[static_cast<std::size_t>(at)];
      }
    // at + 1 is the entry's place counted from 1.
    out[static_cast<std::size_t>(i)] = entries[static_cast<std::size_t>(at)];
    // Takes the chosen entry out of every count covering it, so it cannot be drawn again.
    for (int k = at + 1; k <= n; k += k & -k) tree[static_cast<std::size_t>(k)] -= 1;
  }
  return out;
}

ViewPlace slideViewPlace(pf::Size area, bool placeholder) {
  // A margin of 10 is kept on each side. A 420 × 320 area leaves 400 × 300, so the view is 300
  // wide at (60, 10).
  const int w = area.width - 20, h = area.height - 20;
  if (placeholder) return {{(w - 140) / 2 + 10, (h - 140) / 2 + 10}, 140};
  if (w >= h) return {{10 + (w - h) / 2, 10}, std::max(h, 0)};
  return {{10, 10 + (h - w) / 2}, std::max(w, 0)};
}

}  // namespace k5
