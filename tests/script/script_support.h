#pragma once
// Running a script in a test: a status line that remembers every text it was given, a direct
// broker, and the settings the run reads.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/options.h"
#include "script/broker.h"
#include "script/methods.h"
#include "script/program.h"

namespace k5test {

// Starts as the script window's status line does when a run starts.
class RecordingOutput : public k5::ScriptOutput {
 public:
  explicit RecordingOutput(std::string start = "Executing program...") : text(std::move(start)) {}
  std::string statusText() const override { return text; }
  void setStatusText(const std::string& t) override {
    text = t;
    texts.push_back(t);
  }
  std::string text;
  std::vector<std::string> texts;
};

// Settings of the test's own for the duration of a run.
class ScopedOptions {
 public:
  explicit ScopedOptions(std::optional<long> maxLoop = std::nullopt) {
    previous_ = k5::_options;
    k5::_options = &options_;
    if (maxLoop) options_.set("scriptMaxLoop", *maxLoop);
  }
  ~ScopedOptions() { k5::_options = previous_; }
  k5::ZazOptions& options() { return options_; }

 private:
  k5::ZazOptions options_;
  k5::ZazOptions* previous_;
};

struct Outcome {
  std::string result;
  std::vector<std::string> status;
  std::unique_ptr<k5::ZazProgram> program;
};

inline Outcome runScript(const std::string& source, std::optional<long> maxLoop = std::nullopt,
                         k5::ScriptBroker* broker = nullptr, k5::RunControl* control = nullptr) {
  ScopedOptions settings(maxLoop);
  static k5::DirectBroker direct;
  RecordingOutput output;
  Outcome out;
  out.program = std::make_unique<k5::ZazProgram>(source);
  out.program->owner = &output;
  out.program->setBroker(broker ? broker : &direct);
  out.program->setRunControl(control);
  out.program->keepVariablesAfterRun(true);
  out.result = out.program->runCode(1);
  out.program->owner = nullptr;
  out.status = output.texts;
  return out;
}

// A composed error text: the line, the caret under its column, the line number and the message.
inline std::string composed(const std::string& line, std::size_t column, int lineNumber, const std::string& message) {
  std::string out = line + "\n" + std::string(column, ' ') + "^\n";
  if (lineNumber) out += "Line " + std::to_string(lineNumber) + " - ";
  return out + message;
}

}  // namespace k5test
