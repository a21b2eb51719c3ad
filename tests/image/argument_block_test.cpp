#include "image/argument_block.h"

#include <gtest/gtest.h>

#include <string>

using namespace k5;
using namespace std::string_literals;

TEST(ArgumentBlock, IntegerFieldsTable) {
  struct Case {
    std::string field;
    bool parses;
    int value;
  } cases[] = {
      {"12", true, 12},           {"-7", true, -7},          {"+5", true, 5},
      {"  42", true, 42},         {"7.9", true, 7},          {"12 34", true, 12},
      {"3abc", true, 3},          {"abc", false, -1},        {"", false, -1},
      {"-", false, -1},           {" ", false, -1},          {"99999999999", true, 2147483647},
      {"-99999999999", true, -2147483647 - 1},             {"2147483647", true, 2147483647},
  };
  for (const auto& c : cases) {
    ArgumentBlock block = ArgumentBlock::fromFields({c.field, "5"});
    FieldReader reader(block);
    int v = -1, next = -1;
    EXPECT_EQ(reader.readInt(v), c.parses) << '"' << c.field << '"';
    EXPECT_EQ(v, c.value) << '"' << c.field << '"';
    // The next field begins after this field's NUL, whatever this field held.
    EXPECT_TRUE(reader.readInt(next)) << '"' << c.field << '"';
    EXPECT_EQ(next, 5) << '"' << c.field << '"';
  }
}

TEST(ArgumentBlock, RealFieldsTable) {
  struct Case {
    std::string field;
    bool parses;
    float value;
  } cases[] = {
      {"0.5", true, 0.5f},  {"-1.250000", true, -1.25f}, {"+2", true, 2.0f}, {"3e2", true, 300.0f},
      {" 4", true, 4.0f},   {"x", false, -1.0f},         {"", false, -1.0f}, {"nan", false, -1.0f},
      {"inf", false, -1.0f}, {"-infinity", false, -1.0f}, {"1e999", false, -1.0f},
      {"1e39", true, 3.40282347e38f},  // past a float's range: as large as a float goes
  };
  for (const auto& c : cases) {
    FieldReader reader(ArgumentBlock::fromFields({c.field}));
    float v = -1;
    EXPECT_EQ(reader.readFloat(v), c.parses) << '"' << c.field << '"';
    EXPECT_EQ(v, c.value) << '"' << c.field << '"';
  }
}

TEST(ArgumentBlock, WordsAreCutTo15Characters) {
  FieldReader reader(ArgumentBlock::fromFields({"Horizontal", "  a b", std::string(300, 'w')}));
  std::string w;
  EXPECT_TRUE(reader.readWord(w));
  EXPECT_EQ(w, "Horizontal");
  EXPECT_TRUE(reader.readWord(w));
  EXPECT_EQ(w, "a");
  EXPECT_TRUE(reader.readWord(w));  // the block ends at 256 bytes, within this field
  EXPECT_EQ(w, std::string(15, 'w'));
  EXPECT_FALSE(reader.readWord(w));
}

TEST(ArgumentBlock, ShortNullAndUnendedBlocksAreNeverReadPastTheirEnd) {
  int v = -1;
  FieldReader none{ArgumentBlock()};
  EXPECT_FALSE(none.readInt(v));
  EXPECT_FALSE(none.readInt(v));
  EXPECT_EQ(none.firstByte(), '\0');
  EXPECT_EQ(v, -1);

  // The last field has no NUL: it ends with the block, and what follows is missing.
  FieldReader unended(ArgumentBlock::fromBytes("3\0" "17"s));
  EXPECT_TRUE(unended.readInt(v));
  EXPECT_EQ(v, 3);
  EXPECT_TRUE(unended.readInt(v));
  EXPECT_EQ(v, 17);
  v = -1;
  EXPECT_FALSE(unended.readInt(v));
  EXPECT_FALSE(unended.readInt(v));
  EXPECT_EQ(v, -1);

  // An empty field is one byte and leaves the value alone.
  FieldReader empty(ArgumentBlock::fromBytes("\0" "8\0"s));
  v = 4;
  EXPECT_FALSE(empty.readInt(v));
  EXPECT_EQ(v, 4);
  EXPECT_TRUE(empty.readInt(v));
  EXPECT_EQ(v, 8);

  // A block longer than 256 bytes is cut there.
  std::string longBlock(250, ' ');
  longBlock += "123456789\0"s;
  EXPECT_EQ(ArgumentBlock::fromBytes(longBlock).bytes().size(), ArgumentBlock::kMaxBytes);
  FieldReader cut(ArgumentBlock::fromBytes(longBlock));
  EXPECT_TRUE(cut.readInt(v));
  EXPECT_EQ(v, 123456);
}
