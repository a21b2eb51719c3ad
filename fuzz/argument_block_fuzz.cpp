// Argument blocks come from windows, canvases and scripts: every operation of the table reads any
// block, and its plan stays within what its routine or kernel can take.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "image/argument_block.h"
#include "image/operation_table.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  k5::ArgumentBlock block = k5::ArgumentBlock::fromBytes(std::string_view(reinterpret_cast<const char*>(data), size));
  k5::FieldReader reader(block);
  for (int i = 0; i < 40; ++i) {
    int v = 0;
    float f = 0;
    std::string w;
    switch (i % 3) {
      case 0: reader.readInt(v); break;
      case 1:
        if (reader.readFloat(f) && !(f == f)) std::abort();
        break;
      default:
        if (reader.readWord(w) && w.size() > k5::FieldReader::kMaxWord) std::abort();
    }
  }
  const k5::TaskRectangle image{0, 0, 63, 47, 64, 48};
  for (const k5::OperationEntry& op : k5::operationTable()) {
    k5::Plan plan = op.plan(k5::readFields(op, block), image);
    if (plan.convolves()) {
      const int n = plan.kernel.n;
      if ((n != 3 && n != 5 && n != 7) || plan.kernel.first.size() != static_cast<std::size_t>(n * n)) std::abort();
    }
    if (plan.callsRoutine() && plan.args.size() != k5::routineSignature(plan.routine).size()) std::abort();
  }
  return 0;
}
