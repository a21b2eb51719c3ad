#include "script/token.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "image/image_keeper.h"

namespace k5 {

namespace {

void retainInPlace(image_keeper* keeper) { keeper->otherUsersPlusPlus(); }
void releaseInPlace(image_keeper* keeper) {
  keeper->otherUsersMinusMinus();
  image_keeper::release(keeper);
}

// Set once at start, before any script runs; read by every script thread.
KeeperCounting counting = {retainInPlace, releaseInPlace};

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

struct Keyword {
  const char* spelling;
  TokenKind kind;
};
constexpr Keyword kKeywords[] = {
    {"if", TokenKind::If},   {"then", TokenKind::Then},     {"else", TokenKind::Else},   {"new", TokenKind::New},
    {"delete", TokenKind::Delete}, {"for", TokenKind::For}, {"while", TokenKind::While}, {"and", TokenKind::And},
    {"or", TokenKind::Or},   {"xor", TokenKind::Xor},
};

// The one-character operators and punctuation, and the pairs in which a second character counts.
struct Spelling {
  char first, second;
  TokenKind kind;
};
constexpr Spelling kPairs[] = {
    {'!', '=', TokenKind::NotEqual},     {'&', '&', TokenKind::AndAnd},      {'+', '+', TokenKind::PlusPlus},
    {'+', '=', TokenKind::PlusAssign},   {'-', '-', TokenKind::MinusMinus},  {'-', '=', TokenKind::MinusAssign},
    {'*', '=', TokenKind::TimesAssign},  {'/', '=', TokenKind::DivideAssign}, {'<', '=', TokenKind::LessEqual},
    {'=', '=', TokenKind::Equal},        {'>', '=', TokenKind::GreaterEqual}, {'|', '|', TokenKind::OrOr},
    {'.', '.', TokenKind::DotDot},
};
constexpr Spelling kSingles[] = {
    {'>', 0, TokenKind::Greater},   {'<', 0, TokenKind::Less},        {'=', 0, TokenKind::Assign},
    {'+', 0, TokenKind::Plus},      {'-', 0, TokenKind::Minus},       {'&', 0, TokenKind::BitAnd},
    {'|', 0, TokenKind::BitOr},     {'^', 0, TokenKind::BitXor},      {'*', 0, TokenKind::Times},
    {'/', 0, TokenKind::Divide},    {'%', 0, TokenKind::Remainder},   {'!', 0, TokenKind::Not},
    {'(', 0, TokenKind::LeftParen}, {')', 0, TokenKind::RightParen},  {'{', 0, TokenKind::LeftBrace},
    {'}', 0, TokenKind::RightBrace}, {'.', 0, TokenKind::Dot},        {',', 0, TokenKind::Comma},
    {';', 0, TokenKind::Semicolon},
};

// Copies a run of characters that pass the test into text, at most the token limit of them; the
// cursor moves past the whole run. True when the run was longer than the limit.
template <class Test>
bool copyRun(const char*& p, std::string& text, Test test) {
  const char* start = p;
  while (*p && test(*p)) ++p;
  std::size_t length = static_cast<std::size_t>(p - start);
  bool tooLong = length > ZazToken::kMaxTokenText;
  text.append(start, tooLong ? ZazToken::kMaxTokenText : length);
  return tooLong;
}

}  // namespace

void setKeeperCounting(KeeperCounting c) { counting = c; }
KeeperCounting keeperCounting() { return counting; }

const char* spellingOf(TokenKind kind) {
  for (const Keyword& k : kKeywords)
    if (k.kind == kind) return k.spelling;
  static const char* const kPairTexts[] = {"!=", "&&", "++", "+=", "--", "-=", "*=", "/=", "<=", "==", ">=", "||", ".."};
  for (std::size_t i = 0; i < std::size(kPairs); ++i)
    if (kPairs[i].kind == kind) return kPairTexts[i];
  static const char* const kSingleTexts[] = {">", "<", "=", "+", "-", "&", "|", "^", "*", "/",
                                             "%", "!", "(", ")", "{", "}", ".", ",", ";"};
  for (std::size_t i = 0; i < std::size(kSingles); ++i)
    if (kSingles[i].kind == kind) return kSingleTexts[i];
  return "";
}

ZazToken::ZazToken(const std::string& variableName, TokenKind k) : loose(0), name(variableName), kind(k) {}

ZazToken::ZazToken(const char** cursor, int* lineCounter) : loose(0) {
  const char*& p = *cursor;
  line = *lineCounter;
  char c = *p;
  if (c == '\0') {
    kind = TokenKind::End;
    return;
  }
  if (c == '\t' || c == '\f' || c == ' ') {
    kind = TokenKind::Blank;
    ++p;
    return;
  }
  if (c == '\n') {
    kind = TokenKind::Blank;
    ++*lineCounter;
    ++p;
    return;
  }
  if (c == '"') {
    // No escapes: the string ends at the next quote; a line end or the end of the text cuts it
    // short and is read next, so the newline is still counted.
    ++p;
    kind = TokenKind::String;
    if (copyRun(p, text, [](char ch) { return ch != '"' && ch != '\n'; })) flaw = TokenFlaw::TooLong;
    if (*p == '"') ++p;
    return;
  }
  if (isLetter(c)) {
    if (copyRun(p, text, [](char ch) { return isLetter(ch) || isDigit(ch) || ch == '_'; })) flaw = TokenFlaw::TooLong;
    kind = TokenKind::Identifier;
    for (const Keyword& k : kKeywords)
      if (text == k.spelling) {
        kind = k.kind;
        break;
      }
    return;
  }
  if (isDigit(c)) {
    bool tooLong = copyRun(p, text, isDigit);
    if (*p == '.') {
      ++p;
      text += '.';
      tooLong |= copyRun(p, text, isDigit);
      kind = TokenKind::Real;
      // The text is ASCII digits, so the locale cannot change what it reads as.
      float value = 0.0f;
      auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
      (void)end;
      // Too large for a 32-bit real is infinite; too small (only with no integer digit but zeros) is 0.
      if (error == std::errc::result_out_of_range)
        value = text.find_first_of("123456789") < text.find('.') ? HUGE_VALF : 0.0f;
      floatValue = value;
    } else {
      kind = TokenKind::Integer;
      std::int64_t value = 0;
      for (char d : text) {
        value = value * 10 + (d - '0');
        if (value > INT32_MAX) {
          flaw = TokenFlaw::OutOfRange;
          value = 0;
          break;
        }
      }
      intValue = static_cast<std::int32_t>(value);
    }
    if (tooLong) flaw = TokenFlaw::TooLong;
    return;
  }
  for (const Spelling& s : kPairs)
    if (s.first == c && s.second == p[1]) {
      kind = s.kind;
      text = spellingOf(kind);
      p += 2;
      return;
    }
  for (const Spelling& s : kSingles)
    if (s.first == c) {
      kind = s.kind;
      text.assign(1, c);
      ++p;
      return;
    }
  // Carriage returns, "~", "#", "[", a "_" that starts a word, bytes above 127: ignored like blanks.
  kind = TokenKind::Blank;
  ++p;
}

ZazToken::~ZazToken() {
  if (imageKeeper) counting.release(imageKeeper);
}

ZazToken::ZazToken(ZazToken&& o) noexcept
    : loose(o.loose), name(std::move(o.name)), text(std::move(o.text)), intValue(o.intValue),
      imageKeeper(o.imageKeeper), floatValue(o.floatValue), line(o.line), kind(o.kind), flaw(o.flaw), slot(o.slot),
      row(o.row) {
  o.imageKeeper = nullptr;
}

ZazToken& ZazToken::operator=(ZazToken&& o) noexcept {
  if (this == &o) return *this;
  if (imageKeeper) counting.release(imageKeeper);
  loose = o.loose;
  name = std::move(o.name);
  text = std::move(o.text);
  intValue = o.intValue;
  imageKeeper = o.imageKeeper;
  o.imageKeeper = nullptr;
  floatValue = o.floatValue;
  line = o.line;
  kind = o.kind;
  flaw = o.flaw;
  slot = o.slot;
  row = o.row;
  return *this;
}

void ZazToken::setImageKeeperValue(image_keeper* keeper) {
  // The new use is counted before the old one goes, so giving a token the keeper it already holds
  // never lets the keeper drop to no users on the way.
  if (keeper) counting.retain(keeper);
  if (imageKeeper) counting.release(imageKeeper);
  imageKeeper = keeper;
}

const std::string& ZazToken::getText() {
  char buffer[64];
  if (kind == TokenKind::Integer) {
    auto r = std::to_chars(buffer, buffer + sizeof buffer, intValue);
    text.assign(buffer, r.ptr);
  } else if (kind == TokenKind::Real) {
    // Six decimals as "%f" writes them; the longest 32-bit real needs 46 characters.
    auto r = std::to_chars(buffer, buffer + sizeof buffer, floatValue, std::chars_format::fixed, 6);
    text.assign(buffer, r.ptr);
  }
  return text;
}

void ZazToken::copyValueFrom(const ZazToken& other) {
  kind = other.kind;
  intValue = other.intValue;
  floatValue = other.floatValue;
  if (other.kind == TokenKind::String) text = other.text;
  if (other.imageKeeper != imageKeeper) setImageKeeperValue(other.imageKeeper);
}

void ZazToken::resetLoose() {
  if (imageKeeper) setImageKeeperValue(nullptr);
  loose = 1;
  name.clear();
  text.clear();
  intValue = 0;
  floatValue = 0.0f;
  line = 0;
  kind = TokenKind::End;
  flaw = TokenFlaw::None;
  slot = row = -1;
}

}  // namespace k5
