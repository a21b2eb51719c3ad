// Any bytes as an operation window's record in an objects file: the window block, then the control
// block of the operation the first byte picks. Whatever the bytes, the kind holds at most 31
// characters, every value at most 49, and the numbers brought onto a control lie on it.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "core/library.h"
#include "opwindows/operation_window_record.h"

using namespace k5;

namespace {

const char* kKeys[] = {"brightness", "hueAndSaturation", "mirror", "negate", "histogramEqualization", "threshold",
                       "equalize"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  library registry;
  _library = &registry;
  const char* key = kKeys[data[0] % (sizeof kKeys / sizeof kKeys[0])];
  std::FILE* f = fmemopen(const_cast<std::uint8_t*>(data + 1), size - 1, "rb");
  if (!f) return 0;
  OperationWindowBlockRead block;
  readOperationWindowBlock(f, block);
  if (block.kind.size() > kMaxRecordKind) std::abort();
  std::vector<ControlRecordValue> values;
  for (const OperationRow* row : diskTagRows(key)) values.push_back({row->diskTag, {}});
  readControlBlock(f, values);
  for (const ControlRecordValue& v : values) {
    if (v.text.size() > kMaxRecordValue) std::abort();
    const int tick = storedTick(v.text, 101);
    if (tick < 0 || tick > 100) std::abort();
    const int index = storedIndex(v.text, 3);
    if (index < 0 || index > 2) std::abort();
  }
  std::fclose(f);
  _library = nullptr;
  return 0;
}
