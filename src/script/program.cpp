/*
 * Runs a script directly from its token list, with no tree in between: the constructor cuts the
 * source once, and runCode moves position_ along it through one method per grammar rule. A rule
 * that fails records its reason with fail or stop and returns false, which travels up to runCode,
 * where the returned text is made. Expression values are loose tokens that live until the next
 * pollRun, variables sit in a table of their own, and object calls go through dispatch.
 */
#include "script/program.h"

#include <chrono>

#include "core/options.h"
#include "core/shell_links.h"
#include "script/methods.h"
#include "script/operators.h"

namespace k5 {

namespace {

using K = TokenKind;

constexpr const char* kTerminated = "Program terminated by user request.";
constexpr const char* kZombied = "Program task zombied; Exiting.";
constexpr auto kPauseNap = std::chrono::milliseconds(250);

bool isCompoundAssignment(K k) {
  return k == K::PlusAssign || k == K::MinusAssign || k == K::TimesAssign || k == K::DivideAssign ||
         k == K::PlusPlus || k == K::MinusMinus;
}
bool isRelational(K k) {
  return k == K::Less || k == K::LessEqual || k == K::Greater || k == K::GreaterEqual || k == K::Equal ||
         k == K::NotEqual;
}
// Bitwise operators share one level with + and -, unlike in C, and run left to right: 6 BitAnd 3
// Plus 1 is 2 + 1 = 3.
bool isAdding(K k) { return k == K::Plus || k == K::Minus || k == K::BitAnd || k == K::BitOr || k == K::BitXor; }
bool isMultiplying(K k) { return k == K::Times || k == K::Divide || k == K::Remainder; }

// "and" and "&&" may be mixed in one run, and so may "or" and "||"; "xor" stands alone.
int logicalFamily(K k) {
  switch (k) {
    case K::And:
    case K::AndAnd: return 1;
    case K::Or:
    case K::OrOr: return 2;
    case K::Xor: return 3;
    default: return 0;
  }
}

// One letter is stacked per argument, so a call with a string, an integer and a real is described
// as "sif".
char typeLetter(K k) {
  switch (k) {
    case K::Integer: return 'i';
    case K::Real: return 'f';
    case K::ImageKeeper: return 'k';
    case K::String: return 's';
    default: return '?';  // matches no row
  }
}

const char* flawText(TokenFlaw flaw) {
  return flaw == TokenFlaw::TooLong ? "0 Token longer than 511 characters." : "0 Integer literal out of range.";
}

// The control of a run that nobody can stop: it only sleeps while paused.
class AlwaysLive : public RunControl {
 public:
  bool live(std::int32_t) const override { return true; }
};
const AlwaysLive kAlwaysLive;

// Keeps the nesting count right on every way out of a construct.
struct Nested {
  // Adds nothing itself: enterNesting has already counted the level, so make one only right after
  // it succeeds.
  explicit Nested(int& depth) : depth_(depth) {}
  ~Nested() { --depth_; }
  int& depth_;
};

}  // namespace

// Reads the tokens before anything runs. A flawed token does not end the reading: the first flaw
// is kept in refusal_ for runCode to return, and later tokens are still stored, so compose can
// show the whole line.
ZazProgram::ZazProgram(std::string_view source) : source_(source) {
  // The text ends at its first NUL, as a C text would.
  const char* cursor = source_.c_str();
  int line = 1;
  std::size_t reads = 0;
  while (true) {
    if (reads == kMaxTokenReads) {
      // Refused whole: running the part that was read would do half of what the script says.
      if (*cursor != '\0' && !refusal_) {
        refusal_ = "0 Script too long (more than 100,000 tokens and blanks).";
        refusalPosition_ = tokens_.size();
      }
      break;
    }
    ZazToken token(&cursor, &line);
    ++reads;
    if (token.kind == K::End) break;
    if (token.kind == K::Blank) continue;
    if (token.flaw != TokenFlaw::None && !refusal_) {
      refusal_ = flawText(token.flaw);
      refusalPosition_ = tokens_.size();
    }
    tokens_.push_back(std::move(token));
  }
  // count_ leaves out the end token added next. No token is added later, so references into
  // tokens_ stay good for the whole run.
  count_ = tokens_.size();
  tokens_.emplace_back();  // reading past the last token finds the end
  tokens_.back().loose = 0;
}

ZazProgram::~ZazProgram() {
  freeVariableTokens();
  freeLooseTokens();
}

// Only sets an atomic flag, which the run notices at its next pollRun.
int ZazProgram::doAction(std::string_view name) {
  if (name == "pause") paused_.store(true);
  if (name == "resume") paused_.store(false);
  return 0;
}

// The pool holds pointers, so growing it does not move tokens that a half-finished expression
// still refers to. The caller does not own the token and must not use it after freeLooseTokens.
ZazToken* ZazProgram::allocLooseToken() {
  if (looseCount_ == loose_.size()) {
    loose_.push_back(std::make_unique<ZazToken>());
    return loose_[looseCount_++].get();
  }
  ZazToken* t = loose_[looseCount_++].get();
  t->resetLoose();
  return t;
}

void ZazProgram::freeLooseTokens() {
  // Tokens stay in the pool for reuse; only their keepers go now, as a freed temporary's would.
  for (std::size_t i = 0; i < looseCount_; ++i)
    if (loose_[i]->imageKeeper) loose_[i]->setImageKeeperValue(nullptr);
  looseCount_ = 0;
}

ZazToken* ZazProgram::allocVariableToken(const std::string& name, TokenKind kind) {
  auto [it, added] = variableSlots_.try_emplace(name, static_cast<std::int32_t>(variables_.size()));
  if (added) variables_.push_back(std::make_unique<ZazToken>(name, kind));
  return variables_[static_cast<std::size_t>(it->second)].get();
}

void ZazProgram::freeVariableTokens() {
  variables_.clear();
  variableSlots_.clear();
  // Slots remembered in the source tokens must go with the table, or a later run would index
  // variables that are gone.
  for (std::size_t i = 0; i < count_; ++i) tokens_[i].slot = -1;
}

ZazToken* ZazProgram::findVariable(const std::string& name) {
  auto it = variableSlots_.find(name);
  return it == variableSlots_.end() ? nullptr : variables_[static_cast<std::size_t>(it->second)].get();
}

// The first lookup by name leaves the slot in the source token, so a loop that passes it again
// goes straight to the variable. The kind counts only when the variable is created here.
ZazToken* ZazProgram::variableFor(ZazToken& identifier, TokenKind kind) {
  if (identifier.slot >= 0) return variables_[static_cast<std::size_t>(identifier.slot)].get();
  ZazToken* v = allocVariableToken(identifier.text, kind);
  identifier.slot = variableSlots_[identifier.text];
  return v;
}

bool ZazProgram::fail(std::string text) {
  error_ = std::move(text);
  return false;
}

bool ZazProgram::stop(const char* text) {
  stopText_ = text;
  return false;
}

// It frees every loose token, so call it only where no expression value is still needed. Liveness
// is asked after each nap, so a paused script can be ended too, with kTerminated; one found ended
// after that check gets kZombied.
bool ZazProgram::pollRun() {
  const RunControl& control = control_ ? *control_ : static_cast<const RunControl&>(kAlwaysLive);
  while (paused_.load(std::memory_order_relaxed) || control.paused()) {
    control.nap(kPauseNap);
    if (!control.live(taskId_)) return stop(kTerminated);
  }
  freeLooseTokens();
  if (!control.live(taskId_)) return stop(kZombied);
  return true;
}

// Bounds the recursion of these methods, and so the native stack a script can use. A depth equal
// to kMaxNesting still passes.
bool ZazProgram::enterNesting() {
  if (++nesting_ > kMaxNesting) return fail("0 Nesting too deep (more than 256 levels).");
  return true;
}

// No options object and a setting of 0 both give the default. A negative setting passes through
// and turns the limit off, since the loops count down only while passes > 0.
long ZazProgram::loopLimit() const {
  long n = _options ? _options->getLong("scriptMaxLoop") : 0;
  return n == 0 ? kDefaultMaxLoop : n;
}

std::string ZazProgram::runCode(std::int32_t taskId) {
  taskId_ = taskId;
  if (refusal_) return compose(*refusal_, refusalPosition_);
  position_ = 0;
  while (position_ < count_) {
    if (!code_statement(true)) {
      // A stop is returned as it is, without source line or caret; only an error gets those from
      // compose.
      if (stopText_) return stopText_;
      return compose(error_, position_);
    }
  }
  freeLooseTokens();
  if (!keepVariables_) freeVariableTokens();
  return "done";
}

// Runs one statement, polling first, so a stop or pause takes effect between statements.
// terminator is false for the step of a for loop, which ends at ")" and not at ";". Constructs
// with a body return directly and take no ";" of their own.
bool ZazProgram::code_statement(bool terminator) {
  if (!pollRun()) return false;
  ZazToken& t = tokens_[position_];
  switch (t.kind) {
    case K::New:
      if (!code_new_statement(nullptr)) return false;
      break;
    case K::For: return code_for_statement();
    case K::If: return code_if_statement();
    case K::While: return code_while_statement();
    case K::Delete:
      if (!code_delete_statement()) return false;
      break;
    case K::Identifier: {
      K next = kindAt(position_ + 1);
      if (next == K::Dot) {
        if (!code_method_call(nullptr)) return false;
      } else if (next == K::Assign) {
        if (!code_assign()) return false;
      } else if (isCompoundAssignment(next)) {
        return code_assign_modify();
      } else {
        // Digit 1 moves the caret from the name to the token after it.
        return fail("1 Expected '=', '++', '+=', etc for assignment or '.' for method call.");
      }
      break;
    }
    case K::End: return fail("0 End of code unexpected.");
    default: return fail("0 Expected a command or variable assignment.");
  }
  if (terminator) {
    if (current() != K::Semicolon) return fail("0 Expected ';' to terminate statement.");
    ++position_;
  }
  return true;
}

bool ZazProgram::code_statement_block() {
  if (!enterNesting()) return false;
  Nested nested(nesting_);
  if (current() != K::LeftBrace) return code_statement(true);
  int line = tokens_[position_].line;
  ++position_;
  while (current() != K::RightBrace) {
    if (current() == K::End) return fail("0 Expected '}' to match '{' at line " + std::to_string(line) + ".");
    if (!code_statement(true)) return false;
  }
  ++position_;
  return true;
}

// Braces are counted: in { a { b } c } the depth goes 1, 2, 1, 0, and position_ ends just after
// the last brace. The check against count_ ends the walk when a brace is never closed.
void ZazProgram::skip() {
  if (current() == K::LeftBrace) {
    ++position_;
    int depth = 1;
    while (position_ < count_ && depth > 0) {
      K k = tokens_[position_].kind;
      if (k == K::LeftBrace) ++depth;
      if (k == K::RightBrace) --depth;
      ++position_;
    }
    return;
  }
  while (position_ < count_) {
    bool end = tokens_[position_].kind == K::Semicolon;
    ++position_;
    if (end) return;
  }
}

bool ZazProgram::code_if_statement() {
  // No "(" is demanded here: parentheses around the condition are read by code_primary as part of
  // the expression.
  ++position_;
  ZazToken* condition = nullptr;
  if (!code_expression(&condition)) return false;
  // Tested before the block runs, because the block's first poll frees the condition's token.
  if (isTrue(*condition)) {
    if (!code_statement_block()) return false;
    if (current() == K::Else) {
      ++position_;
      skip();
    }
  } else {
    skip();
    if (current() == K::Else) {
      ++position_;
      if (!code_statement_block()) return false;
    }
  }
  return true;
}

bool ZazProgram::code_while_statement() {
  std::size_t keyword = position_++;
  if (current() != K::LeftParen) return fail("0 Expected '('.");
  std::size_t condition = ++position_;
  long passes = loopLimit();
  for (;;) {
    // Counts down before the test: with a limit of 5 the fifth pass is refused, so the body runs
    // at most 4 times. Going back to the keyword makes the caret point at the loop.
    if (passes > 0 && --passes == 0) {
      position_ = keyword;
      return fail("0 Loop terminated for safety reasons.");
    }
    if (!pollRun()) return false;
    position_ = condition;
    ZazToken* value = nullptr;
    if (!code_expression(&value)) return false;
    if (current() != K::RightParen) return fail("0 Expected ')'.");
    ++position_;
    if (!isTrue(*value)) {
      skip();
      return true;
    }
    if (!code_statement_block()) return false;
  }
}

// The first pass runs the initial statement and notes where the condition starts; later passes
// jump back there. With i = 0; i < 3; i = i + 1 the body sees 1, 2 and 3, and i ends as 4, because
// the step also runs after the test that fails.
bool ZazProgram::code_for_statement() {
  std::size_t keyword = position_++;
  if (current() != K::LeftParen) return fail("0 Expected '('.");
  ++position_;
  long passes = loopLimit();
  std::size_t condition = 0;
  for (bool first = true;; first = false) {
    if (passes > 0 && --passes == 0) {
      position_ = keyword;
      return fail("0 Loop terminated for safety reasons.");
    }
    if (!pollRun()) return false;
    if (first) {
      // The header's statements may be loops themselves: they nest like bodies.
      if (!enterNesting()) return false;
      Nested nested(nesting_);
      if (!code_statement(true)) return false;
      condition = position_;
    } else {
      position_ = condition;
    }
    ZazToken* value = nullptr;
    if (!code_expression(&value)) return false;
    // Saved as a bool now: the step's own poll frees the token that value points to.
    bool holds = isTrue(*value);
    if (current() != K::Semicolon) return fail("0 Expected ';'.");
    ++position_;
    // The step runs right after every test, before the body.
    {
      if (!enterNesting()) return false;
      Nested nested(nesting_);
      if (!code_statement(false)) return false;
    }
    if (current() != K::RightParen) return fail("0 Expected ')'.");
    ++position_;
    if (!holds) {
      skip();
      return true;
    }
    if (!code_statement_block()) return false;
  }
}

// The right side is evaluated before the variable is looked up. A new name takes the kind of its
// first value and keeps it: after x = 1.5, x = 2 fails. In x = x + 1 with x unknown, reading x
// creates it as integer 0, and the result is 1.
bool ZazProgram::code_assign() {
  ZazToken& target = tokens_[position_];
  position_ += 2;
  if (current() == K::End) return fail("0 End of code unexpected.");
  if (current() == K::New) return code_new_statement(&target);
  ZazToken* value = nullptr;
  if (!code_expression(&value)) return false;
  ZazToken* variable = variableFor(target, value->kind);
  if (variable->kind != value->kind)
    return fail("0 Variable has a different type than results being assigned to it.");
  // An image keeper is held by the variable with a use of its own.
  variable->copyValueFrom(*value);
  return true;
}

bool ZazProgram::code_assign_modify() {
  return fail("0 Syntax error (unsupported construct, use expressions as defined in Ada LRM 4.4:1)");
}

bool ZazProgram::code_new_statement(ZazToken* variable) {
  ++position_;
  if (current() != K::Identifier) return fail("0 Expected class name. (ie. EditorWindow, ...)");
  const std::string& className = tokens_[position_].text;
  const std::string* objectName = variable ? &variable->text : nullptr;
  BrokerAnswer answer;
  if (className == "EditorWindow") {
    ++position_;
    if (broker_) answer = broker_->newWindow(*this, "editorWindowBlank", "editorWindow", objectName);
  } else {
    const auto& operationFor = shellServices().operationForScriptClass;
    if (!operationFor || operationFor(className).empty())
      return fail("0 Unknown class name. (ie. not EditorWindow, ...)");
    if (broker_) answer = broker_->newWindow(*this, className, "operationsWindow", objectName);
    // On failure position_ stays on the class name, so the caret points there.
    if (!answer.stopped && !answer.error) ++position_;
  }
  if (answer.stopped) return stop(kTerminated);
  if (answer.error) return fail(std::move(*answer.error));
  return true;
}

bool ZazProgram::code_delete_statement() {
  ++position_;
  if (current() != K::Identifier) return fail("0 Expected class name (ie. EditorWindow, ...) or object name.");
  const std::string& name = tokens_[position_].text;
  ++position_;
  std::optional<std::string> error =
      broker_ ? broker_->closeByName(*this, name) : std::optional<std::string>("0 No matching object found.");
  if (error) return fail(std::move(*error));
  return true;
}

BrokerAnswer ZazProgram::dispatch(const MethodRequest& request) {
  if (isMathTarget(*request.target)) {
    // Math touches no window and no image: no need to bother the presentation thread.
    BrokerAnswer answer;
    answer.error = callMethod(*this, &answer.result, request);
    return answer;
  }
  if (!broker_) return {};
  return broker_->call(*this, request);
}

// Expects position_ on a name followed by ".", as both callers have checked. Each pass makes one
// call: in a.b().c() the result of b becomes the target of c. A null result pointer marks a call
// used as a statement.
bool ZazProgram::code_method_call(ZazToken** result) {
  ZazToken* target = &tokens_[position_++];
  for (;;) {
    ++position_;  // the "."
    if (current() != K::Identifier) return fail("0 Expected method name.");
    ZazToken* method = &tokens_[position_++];
    if (current() != K::LeftParen) return fail("0 Expected '(' to start argument list.");
    if (!enterNesting()) return false;
    Nested nested(nesting_);
    ++position_;
    // Nested calls share both stacks, so each call owns only the part from its base up. In a.f(x,
    // b.g(y, z)) the inner base is 1, its arguments sit at 1 and 2, and the stacks are cut back to
    // 1 before the outer call goes on.
    const std::size_t base = argumentStack_.size();
    while (current() != K::RightParen && current() != K::End) {
      if (argumentStack_.size() - base == kMaxArguments) return fail("0 Too many arguments (at most 63).");
      ZazToken& first = tokens_[position_];
      // An argument written 1 + 2 therefore fails at the "+", while (1 + 2) is read as an
      // expression.
      if (first.kind == K::String || first.kind == K::Integer || first.kind == K::Real) {
        // A literal at the start of an argument is taken alone, the source token itself.
        argumentStack_.push_back(&first);
        typeStack_.push_back(typeLetter(first.kind));
        ++position_;
      } else {
        ZazToken* value = nullptr;
        if (!code_expression(&value)) return false;
        argumentStack_.push_back(value);
        typeStack_.push_back(typeLetter(value->kind));
      }
      if (current() == K::RightParen) break;
      if (current() != K::Comma) return fail("0 Expected ',' to separate arguments or ')' to end argument list.");
      ++position_;
    }
    if (current() != K::RightParen) return fail("0 Expected ')' to end argument list.");
    ++position_;
    MethodRequest request;
    request.target = target;
    request.method = method;
    // The views point into the stacks, so they are made only after the last push, which might move
    // the storage, and are dead once the stacks are cut back.
    request.arguments = std::span<ZazToken* const>(argumentStack_.data() + base, argumentStack_.size() - base);
    request.argumentTypes = std::string_view(typeStack_.data() + base, typeStack_.size() - base);
    BrokerAnswer answer = dispatch(request);
    argumentStack_.resize(base);
    typeStack_.resize(base);
    if (answer.stopped) return stop(kTerminated);
    if (answer.error) return fail(std::move(*answer.error));
    if (answer.result && current() == K::Dot) {
      target = answer.result;
      continue;
    }
    if (answer.result && !result) return fail("0 Expected '.' for method call on result.");
    if (result) *result = answer.result;
    return true;
  }
}

// Logical operators bind loosest. One run keeps to a single family, so a and b or c stops at the
// "or" and needs parentheses. The right side is evaluated whatever the left gave, so a method call
// in it runs even after a false left side.
bool ZazProgram::code_expression(ZazToken** result) {
  ZazToken* left = nullptr;
  if (!code_relation(&left)) return false;
  if (int family = logicalFamily(current())) {
    while (logicalFamily(current()) == family) {
      K op = current();
      ++position_;
      ZazToken* right = nullptr;
      if (!code_relation(&right)) return false;
      if (const char* e = applyBinary(op, *left, *right)) return fail(e);
    }
  }
  *result = left;
  return true;
}

bool ZazProgram::code_relation(ZazToken** result) {
  ZazToken* left = nullptr;
  if (!code_simple_expression(&left)) return false;
  if (isRelational(current())) {
    K op = current();
    ++position_;
    ZazToken* right = nullptr;
    if (!code_simple_expression(&right)) return false;
    if (const char* e = applyBinary(op, *left, *right)) return fail(e);
  }
  *result = left;
  return true;
}

// The sign covers the whole first term and nothing after it: -2 * 3 + 10 is -(6) + 10 = 4. A
// leading "+" is passed over without a look at the operand's kind.
bool ZazProgram::code_simple_expression(ZazToken** result) {
  K sign = current();
  if (sign == K::Minus || sign == K::Plus) ++position_;
  ZazToken* left = nullptr;
  if (!code_term(&left)) return false;
  if (sign == K::Minus)
    if (const char* e = applyNegation(*left)) return fail(e);
  while (isAdding(current())) {
    K op = current();
    ++position_;
    ZazToken* right = nullptr;
    if (!code_term(&right)) return false;
    if (const char* e = applyBinary(op, *left, *right)) return fail(e);
  }
  *result = left;
  return true;
}

bool ZazProgram::code_term(ZazToken** result) {
  ZazToken* left = nullptr;
  if (!code_factor(&left)) return false;
  while (isMultiplying(current())) {
    K op = current();
    ++position_;
    ZazToken* right = nullptr;
    if (!code_factor(&right)) return false;
    if (const char* e = applyBinary(op, *left, *right)) return fail(e);
  }
  *result = left;
  return true;
}

// "!" takes one primary and binds tighter than the binary operators, so !a == b compares !a with
// b. A second "!" right after it is refused by code_primary.
bool ZazProgram::code_factor(ZazToken** result) {
  if (current() != K::Not) return code_primary(result);
  ++position_;
  if (!code_primary(result)) return false;
  if (const char* e = applyLogicalNot(**result)) return fail(e);
  return true;
}

// Literals and variables are copied into loose tokens because operators write into their left
// operand; without the copy, x + 1 would change x, and 2 * 3 in a loop would change the source
// literal.
bool ZazProgram::code_primary(ZazToken** result) {
  ZazToken& t = tokens_[position_];
  switch (t.kind) {
    case K::LeftParen: {
      if (!enterNesting()) return false;
      Nested nested(nesting_);
      ++position_;
      if (!code_expression(result)) return false;
      if (current() != K::RightParen) return fail("0 Expected ')'.");
      ++position_;
      return true;
    }
    case K::Integer: {
      ZazToken* v = allocLooseToken();
      v->setIntValue(t.intValue);
      ++position_;
      *result = v;
      return true;
    }
    case K::Real: {
      ZazToken* v = allocLooseToken();
      v->setFloatValue(t.floatValue);
      ++position_;
      *result = v;
      return true;
    }
    case K::Identifier: {
      if (kindAt(position_ + 1) == K::Dot) {
        ZazToken* value = nullptr;
        if (!code_method_call(&value)) return false;
        if (!value) return fail("0 Expected a return value to use as argument.");
        *result = value;
        return true;
      }
      // An unknown name is an integer variable holding 0.
      ZazToken* variable = variableFor(t, K::Integer);
      ZazToken* v = allocLooseToken();
      v->copyValueFrom(*variable);
      ++position_;
      *result = v;
      return true;
    }
    // A string literal ends here too: it is accepted only as a method argument standing alone.
    default: return fail("0 Error at primary.");
  }
}

// Rebuilds the source line from its tokens and sets a caret under one of them. The leading digit
// is added to position: for x 5 ; and an error starting with 1 at index 0, the text before the
// caret is "x " with its blank, so the caret goes to column 2, under the 5.
std::string ZazProgram::compose(const std::string& error, std::size_t position) {
  std::size_t digit = (!error.empty() && error[0] >= '0' && error[0] <= '9') ? static_cast<std::size_t>(error[0] - '0') : 0;
  std::string message = error.size() > 2 ? error.substr(2) : std::string();
  std::size_t caretIndex = position + digit;
  std::string line;
  std::size_t column = 0;
  int lineNumber = 0;
  auto append = [&](ZazToken& t) {
    if (t.kind == K::Dot && !line.empty() && line.back() == ' ') line.pop_back();
    if (t.kind == K::String) {
      line += '"';
      line += t.text;
      line += '"';
    } else {
      // A token refused for its length or value is shown as written.
      line += t.flaw == TokenFlaw::None ? t.getText() : t.text;
    }
    if (t.kind != K::Dot) line += ' ';
  };
  if (count_ > 0) {
    // An error past the last token is shown on the last token's line, with the caret after its
    // end.
    std::size_t p = position < count_ ? position : count_ - 1;
    lineNumber = tokens_[p].line;
    while (p > 0 && tokens_[p - 1].line == tokens_[p].line) --p;
    for (std::size_t i = p; i < caretIndex && i < count_; ++i) append(tokens_[i]);
    // The caret stands under a "." where the "." will stand, after the blank before it is dropped.
    if (caretIndex < count_ && tokens_[caretIndex].kind == K::Dot && !line.empty() && line.back() == ' ')
      line.pop_back();
    column = line.size();
    if (caretIndex < count_) {
      append(tokens_[caretIndex]);
      for (std::size_t i = caretIndex + 1; i < count_ && tokens_[i].line == tokens_[i - 1].line; ++i)
        append(tokens_[i]);
    }
  }
  std::string out = std::move(line);
  out += '\n';
  out.append(column, ' ');
  out += "^\n";
  if (lineNumber != 0) out += "Line " + std::to_string(lineNumber) + " - ";
  out += message;
  return out;
}

}  // namespace k5
