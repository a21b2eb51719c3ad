/*
 * Builds ZazToken objects from source texts and compares their kind, text, line, flaw and value
 * with what the language expects. The constructor reads one token at a cursor and moves the cursor
 * and the line count on, so the tokens of a text must be built in order on the same pair. readAll
 * does this up to the end token for the spelling and line cases, while the limit cases read a
 * single token and look at where the cursor stopped. The last case works in the other direction,
 * from a value that was set to the text made from it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "script/token.h"

using k5::TokenFlaw;
using k5::TokenKind;
using k5::ZazToken;

namespace {

// Holds copies of the compared parts, since the token itself is gone after each pass of the loop
// in readAll.
struct Read {
  TokenKind kind;
  std::string text;
  int line;
};

// Every token of the text but the blanks, as the program keeps them.
std::vector<Read> readAll(const std::string& source) {
  std::vector<Read> out;
  const char* cursor = source.c_str();
  int line = 1;
  // The bound turns a token that fails to move the cursor into a wrong token count instead of an
  // endless loop.
  for (int guard = 0; guard < 10000; ++guard) {
    ZazToken t(&cursor, &line);
    if (t.kind == TokenKind::End) break;
    if (t.kind != TokenKind::Blank) out.push_back({t.kind, t.getText(), t.line});
  }
  return out;
}

using K = TokenKind;

struct Case {
  const char* source;
  std::vector<std::pair<TokenKind, std::string>> tokens;
};

}  // namespace

TEST(Tokenizer, SpellingsOfTheLanguage) {
  // A number takes one dot at most, so 12.5.3 is 12.5, a dot and 3, whereas two dots between names
  // are one token. Operators take the longest match: <===>= splits into <=, == and >=. Keywords
  // count in lower case only.
  const Case cases[] = {
      {"x = \"a\"b", {{K::Identifier, "x"}, {K::Assign, "="}, {K::String, "a"}, {K::Identifier, "b"}}},
      {"12.5.3", {{K::Real, "12.500000"}, {K::Dot, "."}, {K::Integer, "3"}}},
      {"1..2", {{K::Real, "1.000000"}, {K::Dot, "."}, {K::Integer, "2"}}},
      {"a..b", {{K::Identifier, "a"}, {K::DotDot, ".."}, {K::Identifier, "b"}}},
      {".5", {{K::Dot, "."}, {K::Integer, "5"}}},
      {"3abc", {{K::Integer, "3"}, {K::Identifier, "abc"}}},
      {"_x", {{K::Identifier, "x"}}},
      {"=+", {{K::Assign, "="}, {K::Plus, "+"}}},
      {"<>", {{K::Less, "<"}, {K::Greater, ">"}}},
      {"! =", {{K::Not, "!"}, {K::Assign, "="}}},
      {"If IF Then then", {{K::Identifier, "If"}, {K::Identifier, "IF"}, {K::Identifier, "Then"}, {K::Then, "then"}}},
      {"if else new delete for while and or xor",
       {{K::If, "if"}, {K::Else, "else"}, {K::New, "new"}, {K::Delete, "delete"}, {K::For, "for"},
        {K::While, "while"}, {K::And, "and"}, {K::Or, "or"}, {K::Xor, "xor"}}},
      {"!=&&++ +=---=*=/=<===>=||",
       {{K::NotEqual, "!="}, {K::AndAnd, "&&"}, {K::PlusPlus, "++"}, {K::PlusAssign, "+="}, {K::MinusMinus, "--"},
        {K::MinusAssign, "-="}, {K::TimesAssign, "*="}, {K::DivideAssign, "/="}, {K::LessEqual, "<="},
        {K::Equal, "=="}, {K::GreaterEqual, ">="}, {K::OrOr, "||"}}},
      {"&|^*/%(){},;", {{K::BitAnd, "&"}, {K::BitOr, "|"}, {K::BitXor, "^"}, {K::Times, "*"}, {K::Divide, "/"},
                         {K::Remainder, "%"}, {K::LeftParen, "("}, {K::RightParen, ")"}, {K::LeftBrace, "{"},
                         {K::RightBrace, "}"}, {K::Comma, ","}, {K::Semicolon, ";"}}},
      // Characters that start no token are skipped like blanks, bytes above 127 among them.
      {"a~#[]:'\xc3\xa9\rb", {{K::Identifier, "a"}, {K::Identifier, "b"}}},
      {"\"a;{b\" c", {{K::String, "a;{b"}, {K::Identifier, "c"}}},
      {"12.", {{K::Real, "12.000000"}}},
      {"007", {{K::Integer, "7"}}},
  };
  for (const Case& c : cases) {
    std::vector<Read> got = readAll(c.source);
    // A wrong count has to end the test here, because the loop below indexes the expected tokens
    // by the number that were read.
    ASSERT_EQ(got.size(), c.tokens.size()) << c.source;
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].kind, c.tokens[i].first) << c.source << " token " << i;
      EXPECT_EQ(got[i].text, c.tokens[i].second) << c.source << " token " << i;
    }
  }
}

TEST(Tokenizer, LinesAndTheEndOfTheText) {
  // An unterminated string ends at the line end, which is then read and counted.
  std::vector<Read> got = readAll("\"abc\nx");
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].text, "abc");
  EXPECT_EQ(got[0].line, 1);
  EXPECT_EQ(got[1].line, 2);
  // A carriage return before each newline changes nothing.
  got = readAll("a\r\n\r\nb\r\n");
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[1].line, 3);
  // A NUL ends the text; the end token does not move the cursor.
  std::string withNul("a\0b", 3);
  got = readAll(withNul);
  ASSERT_EQ(got.size(), 1u);
  const char* cursor = "";
  int line = 1;
  ZazToken end(&cursor, &line);
  EXPECT_EQ(end.kind, K::End);
  EXPECT_EQ(*cursor, '\0');
  // An unterminated string at the end of the text.
  got = readAll("\"abc");
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].text, "abc");
}

TEST(Tokenizer, LimitsOfTheTokenBuffers) {
  // Reads one token and requires it to use up the text, so an overlong run may not be cut and
  // continued as a second token.
  auto one = [](const std::string& source) {
    const char* cursor = source.c_str();
    int line = 1;
    ZazToken t(&cursor, &line);
    EXPECT_EQ(*cursor, '\0') << "the whole run is read as one token";
    return t;
  };
  // 511 characters are the most a run may have and 512 are refused. In a real the digits after the
  // dot are a run of their own, and leading zeros count too: 511 zeros and a 1 are too long
  // although the value is 1.
  const std::string at(511, 'a'), past(512, 'a'), digitsAt(511, '1'), digitsPast(512, '1');
  struct Limit {
    std::string source;
    TokenFlaw flaw;
  } limits[] = {
      {"\"" + at + "\"", TokenFlaw::None},
      {"\"" + past + "\"", TokenFlaw::TooLong},
      {at, TokenFlaw::None},
      {past, TokenFlaw::TooLong},
      {"0." + digitsAt, TokenFlaw::None},
      {"0." + digitsPast, TokenFlaw::TooLong},
      {std::string(510, '0') + "1", TokenFlaw::None},
      {std::string(511, '0') + "1", TokenFlaw::TooLong},
      {"2147483647", TokenFlaw::None},
      {"2147483648", TokenFlaw::OutOfRange},
      {"99999999999999999999", TokenFlaw::OutOfRange},
  };
  for (const Limit& l : limits) {
    ZazToken t = one(l.source);
    EXPECT_EQ(t.flaw, l.flaw) << l.source.substr(0, 20) << "... of " << l.source.size();
    // Even a refused token keeps a bounded text, with room for two full runs and the dot between
    // them.
    EXPECT_LE(t.text.size(), 2 * ZazToken::kMaxTokenText + 1);
  }
  EXPECT_EQ(one("2147483647").intValue, 2147483647);
  // A huge real is infinite rather than refused; one too small for a real is 0.
  EXPECT_TRUE(std::isinf(one(digitsAt + ".5").floatValue));
  EXPECT_EQ(one("0." + std::string(100, '0') + "1").floatValue, 0.0f);
}

TEST(Tokenizer, TextsAreRebuiltFromValues) {
  ZazToken t;
  // Written as a subtraction because 2147483648 does not fit an int, so the plain literal would
  // have a wider type.
  t.setIntValue(-2147483647 - 1);
  EXPECT_EQ(t.getText(), "-2147483648");
  t.setFloatValue(1.0f / 3.0f);
  EXPECT_EQ(t.getText(), "0.333333");
  // The lowest float is the longest text a real can give: a sign, 39 digits, the dot and 6
  // decimals, 47 characters.
  t.setFloatValue(-3.4028234663852886e38f);
  EXPECT_EQ(t.getText(), "-340282346638528859811704183484516925440.000000");
  t.setKind(TokenKind::String);
  t.setText("as written");
  EXPECT_EQ(t.getText(), "as written");
}
