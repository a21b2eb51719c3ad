// Any bytes as a script: tokenised and run with a broker that serves calls at once, under the
// default loop limit. A run ends in "done" or a composed error; the run control stands in for a
// user who presses Stop after a while, since nested loops may each take their 999 passes.
#include <cstdint>
#include <string>

#include "core/library.h"
#include "script/broker.h"
#include "script/methods.h"
#include "script/program.h"

namespace {

class DiscardedOutput : public k5::ScriptOutput {
 public:
  std::string statusText() const override { return text_; }
  void setStatusText(const std::string& text) override { text_ = text; }

 private:
  std::string text_;
};

class Patience : public k5::RunControl {
 public:
  bool live(std::int32_t) const override { return --left_ > 0; }

 private:
  mutable long left_ = 200000;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static k5::library registry;
  k5::_library = &registry;
  std::string source(reinterpret_cast<const char*>(data), size);
  DiscardedOutput output;
  k5::DirectBroker broker;
  Patience patience;
  k5::ZazProgram program(source);
  program.owner = &output;
  program.setBroker(&broker);
  program.setRunControl(&patience);
  std::string result = program.runCode(1);
  if (result.empty()) __builtin_trap();
  if (result != "done" && result != "Program task zombied; Exiting." && result.find("^\n") == std::string::npos)
    __builtin_trap();
  return 0;
}
