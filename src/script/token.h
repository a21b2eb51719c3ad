#pragma once
// The one value cell of the script language, and the tokenizer that reads source text into such
// cells one token at a time. The tokenizer knows nothing of statements: it only tells spellings
// apart.
//
// A token serves as a source token (read from the text), a variable (a token with a name), a
// temporary ("loose" token: an expression's or a method's result) and a method argument. It can
// hold a text, a 32-bit integer, a 32-bit real or one counted use of an image keeper.

#include <cstdint>
#include <string>

namespace k5 {

class image_keeper;

// Every keyword, operator and punctuation spelling is a kind of its own, so the interpreter tells
// "and" from "&&" and "(" from ")" by kind alone.
enum class TokenKind : std::uint8_t {
  String,       // a double quote and the characters after it
  Integer,      // decimal digits
  Real,         // digits, a point, digits
  Identifier,   // a letter, then letters, digits and underscores
  ImageKeeper,  // never read from source: method results
  End,          // the terminating NUL
  Blank,        // blank, newline or a character that starts no token
  // Keywords.
  If, Then, Else, New, Delete, For, While, And, Or, Xor,
  // Relational operators.
  Greater, Less, GreaterEqual, LessEqual, Equal, NotEqual,
  Assign,
  // Adding and bitwise operators.
  Plus, Minus, BitAnd, BitOr, BitXor,
  // Multiplying operators.
  Times, Divide, Remainder,
  // Logical operators.
  AndAnd, OrOr, Not,
  // Compound assignment: read, but no statement accepts them.
  PlusAssign, MinusAssign, TimesAssign, DivideAssign, PlusPlus, MinusMinus,
  // Punctuation.
  LeftParen, RightParen, LeftBrace, RightBrace, Dot, DotDot, Comma, Semicolon,
};

// What a source token got wrong beyond the tokenizer's limits. The tokenizer still reads such a
// token whole; the program refuses a source that holds one before anything runs.
enum class TokenFlaw : std::uint8_t {
  None,
  TooLong,     // a string, identifier or digit run of more than kMaxTokenText characters
  OutOfRange,  // an integer literal above 2147483647
};

// How tokens count their uses of image keepers. Keepers belong to the presentation thread, while
// temporaries are freed on the script thread at every statement; the script runtime installs
// counting that hands each change to the presentation thread. The default counts in place
// (one thread: tests and tools), with the keeper-release rule of the image model.
struct KeeperCounting {
  void (*retain)(image_keeper* keeper);
  void (*release)(image_keeper* keeper);
};
void setKeeperCounting(KeeperCounting counting);
KeeperCounting keeperCounting();

class ZazToken {
 public:
  // The tokenizer's work buffers held 511 characters; longer strings, identifiers and digit runs
  // are refused (TokenFlaw::TooLong).
  static constexpr std::size_t kMaxTokenText = 511;

  // An empty temporary. Whoever fills it sets its kind.
  ZazToken() = default;
  // A variable of the given kind with zero value.
  ZazToken(const std::string& name, TokenKind kind);
  // The tokenizer: reads one token at *cursor and moves the cursor past it, adding 1 to *line for a
  // newline. The text ends at its first NUL.
  ZazToken(const char** cursor, int* line);
  ~ZazToken();

  ZazToken(ZazToken&& other) noexcept;
  ZazToken& operator=(ZazToken&& other) noexcept;
  ZazToken(const ZazToken&) = delete;
  ZazToken& operator=(const ZazToken&) = delete;

  // Lets the current keeper go (one use fewer) and counts one use of the new one; null only lets go.
  void setImageKeeperValue(image_keeper* keeper);

  void setIntValue(std::int32_t value) {
    intValue = value;
    kind = TokenKind::Integer;
  }
  void setFloatValue(float value) {
    floatValue = value;
    kind = TokenKind::Real;
  }
  void setKind(TokenKind k) { kind = k; }
  void setText(const std::string& t) { text = t; }
  std::int32_t getIntValue() const { return intValue; }
  float getFloatValue() const { return floatValue; }
  image_keeper* getImageKeeper() const { return imageKeeper; }
  int getLine() const { return line; }
  TokenKind getKind() const { return kind; }
  // The text; integers and reals have it rebuilt from their value first ("%d", "%f").
  const std::string& getText();

  // Copies kind and value (integer, real, text, a counted use of the keeper) from another token.
  void copyValueFrom(const ZazToken& other);
  // Empties a temporary for reuse: loose, no name, no text, zero values, no keeper.
  void resetLoose();

  int loose = 1;
  std::string name;  // a variable's name; empty for every other token
  std::string text;
  std::int32_t intValue = 0;
  image_keeper* imageKeeper = nullptr;
  float floatValue = 0.0f;
  int line = 0;
  TokenKind kind = TokenKind::End;
  TokenFlaw flaw = TokenFlaw::None;
  // Source identifiers remember the variable slot and the method row they resolved to, so a loop
  // body parsed again on every pass looks neither up again. -1: not resolved yet.
  std::int32_t slot = -1;
  std::int32_t row = -1;
};

// The spelling of a kind's keyword, operator or punctuation; empty for the value kinds.
const char* spellingOf(TokenKind kind);

}  // namespace k5
