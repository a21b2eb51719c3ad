#pragma once
// One script run. The source is tokenised once; then a recursive-descent parser executes every
// statement while it parses it, straight from the token array: there is no syntax tree, a loop
// body is parsed again on every pass, and code that must not run is passed over by a token scan.
// The parser knows nothing of windows: method calls, `new` and `delete` go to a ScriptBroker, calls
// on Math are served on the script thread itself, and a RunControl says whether the run may go on.
//
// A script is outside input. Whatever its bytes, a run ends with "done" or a composed error text,
// within the limits below; nothing it does can overrun the program's tables.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/random15.h"
#include "script/broker.h"
#include "script/token.h"

namespace k5 {

class ScriptOutput;

class ZazProgram {
 public:
  // Limits, each with its own error text.
  static constexpr std::size_t kMaxTokenReads = 100000;  // tokens and blanks of a source
  static constexpr std::size_t kMaxArguments = 63;       // of one method call
  static constexpr int kMaxNesting = 256;                // parentheses, argument lists and bodies
  // Loop passes when the setting "scriptMaxLoop" is missing or 0; a negative setting: no limit.
  static constexpr int kDefaultMaxLoop = 1000;
  // What a script thread is given. The deepest nesting a script may have needs less than 1 MiB,
  // about 2 MiB with the sanitizers' larger frames.
  static constexpr std::size_t kScriptThreadStack = 8u << 20;

  explicit ZazProgram(std::string_view source);
  ~ZazProgram();
  ZazProgram(const ZazProgram&) = delete;
  ZazProgram& operator=(const ZazProgram&) = delete;

  // The script window that runs the program: the target of the ScriptWindow rows. Set before the run.
  ScriptOutput* owner = nullptr;
  // Who serves the run's requests and who says whether it may go on; set before the run. Without a
  // broker, calls give no result and no error; without a control the run is always live.
  void setBroker(ScriptBroker* broker) { broker_ = broker; }
  void setRunControl(RunControl* control) { control_ = control; }
  ScriptBroker* broker() const { return broker_; }

  // Runs the program on the calling thread: "done" after the last statement, or the composed error
  // text. A run whose task was retired ends with "Program terminated by user request." or "Program
  // task zombied; Exiting." as they stand (nobody shows them).
  std::string runCode(std::int32_t taskId);
  std::int32_t taskId() const { return taskId_; }

  // "pause" and "resume"; other names are ignored. Any thread.
  int doAction(std::string_view name);

  // A new temporary, freed at the start of the next statement or loop pass. Also used by the
  // dispatcher for method results, while the script thread waits.
  ZazToken* allocLooseToken();
  // The variable of that name, or a new one of that kind with zero value.
  ZazToken* allocVariableToken(const std::string& name, TokenKind kind);
  void freeLooseTokens();
  void freeVariableTokens();

  // Math.rand's generator: the program's own, seeded 1.
  Random15& random() { return random_; }

  // Source tokens, blanks dropped.
  std::size_t tokenCount() const { return count_; }
  ZazToken& token(std::size_t i) { return tokens_[i]; }

  // For tests and tools: keep the variables after a successful run, to read them.
  void keepVariablesAfterRun(bool keep) { keepVariables_ = keep; }
  ZazToken* findVariable(const std::string& name);
  std::size_t looseCount() const { return looseCount_; }

 private:
  // The parser members: each returns true, or false with the error text in error_.
  bool code_statement(bool terminator);
  bool code_statement_block();
  bool code_if_statement();
  bool code_while_statement();
  bool code_for_statement();
  bool code_assign();
  bool code_assign_modify();
  bool code_new_statement(ZazToken* variable);
  bool code_delete_statement();
  bool code_method_call(ZazToken** result);
  bool code_expression(ZazToken** result);
  bool code_relation(ZazToken** result);
  bool code_simple_expression(ZazToken** result);
  bool code_term(ZazToken** result);
  bool code_factor(ZazToken** result);
  bool code_primary(ZazToken** result);

  bool fail(std::string text);
  bool stop(const char* text);
  bool pollRun();  // the checks at the start of every statement and every loop pass
  bool enterNesting();
  void skip();
  long loopLimit() const;
  BrokerAnswer dispatch(const MethodRequest& request);
  ZazToken* variableFor(ZazToken& identifier, TokenKind kind);
  std::string compose(const std::string& error, std::size_t position);

  TokenKind kindAt(std::size_t i) const { return i < count_ ? tokens_[i].kind : TokenKind::End; }
  TokenKind current() const { return kindAt(position_); }

  std::string source_;
  std::vector<ZazToken> tokens_;  // the source tokens, then one end token
  std::size_t count_ = 0;
  std::vector<std::unique_ptr<ZazToken>> loose_;  // a pool: the first looseCount_ are in use
  std::size_t looseCount_ = 0;
  std::vector<std::unique_ptr<ZazToken>> variables_;
  std::unordered_map<std::string, std::int32_t> variableSlots_;
  std::size_t position_ = 0;
  std::int32_t taskId_ = 0;
  std::atomic<bool> paused_{false};

  ScriptBroker* broker_ = nullptr;
  RunControl* control_ = nullptr;
  Random15 random_{1};
  bool keepVariables_ = false;

  int nesting_ = 0;
  // Arguments of the calls being parsed, innermost last: nested calls stack theirs on top.
  std::vector<ZazToken*> argumentStack_;
  std::string typeStack_;

  std::string error_;
  const char* stopText_ = nullptr;
  // A source beyond the tokenizer's limits is refused before anything runs.
  std::optional<std::string> refusal_;
  std::size_t refusalPosition_ = 0;
};

}  // namespace k5
