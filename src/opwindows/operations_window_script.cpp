#include "opwindows/operations_window_script.h"

#include <memory>
#include <mutex>
#include <unordered_map>

#include "opwindows/operation_window_table.h"
#include "opwindows/operations_window.h"
#include "script/methods.h"

namespace k5 {

namespace {

class OperationsWindowFace : public OperationsWindowScripting {
 public:
  explicit OperationsWindowFace(ZazOperationsWindow* window) : window_(window) {}
  std::string className() const override { return scriptClassName(*window_); }
  std::optional<std::string> callMethod(ZazProgram&, ZazToken**, ZazToken&, std::span<ZazToken* const>,
                                        std::string_view) override {
    return std::string("0 Method not recognized by operations window object.");
  }

 private:
  ZazOperationsWindow* window_;
};

// One face per window address, made when first asked for. A face holds nothing but the address it
// is filed under, so one left behind by a closed window serves a later window at that address.
OperationsWindowScripting* faceOf(void* registered) {
  static std::mutex lock;
  static std::unordered_map<void*, std::unique_ptr<OperationsWindowFace>> faces;
  std::lock_guard<std::mutex> guard(lock);
  auto& face = faces[registered];
  if (!face) face = std::make_unique<OperationsWindowFace>(static_cast<ZazOperationsWindow*>(registered));
  return face.get();
}

}  // namespace

std::string scriptClassName(const ZazOperationsWindow& window) {
  OperationRows table = window.table();
  std::size_t row = findOperationRow(window.Kind(), table);
  if (isEndRow(table[row]) || !table[row].text) return {};
  std::string name;
  for (const char* c = table[row].text; *c; ++c)
    if (*c != ' ') name += *c;
  return name + "Window";
}

void installOperationsWindowScripting() { setOperationsWindowScripting(faceOf); }

}  // namespace k5
