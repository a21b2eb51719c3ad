// The operation window's window and control blocks without a window: their bytes, the order of the
// value chunks for every operation, and what damaged records read as.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/library.h"
#include "opwindows/operation_window_record.h"
#include "support/record_bytes.h"

using namespace k5;

namespace {

using k5test::Registry;
using k5test::le;
using k5test::chunkL;
using k5test::chunkS;
using k5test::bytesOf;
using k5test::fileWith;
using k5test::windowBlock;

// Keeps the order in which diskTagRows hands out the rows, so comparing the result with a list
// checks the sequence as well as the tags.
std::vector<std::string> tagsOf(const char* key) {
  std::vector<std::string> tags;
  for (const OperationRow* row : diskTagRows(key)) tags.push_back(row->diskTag);
  return tags;
}

}  // namespace

TEST(OperationWindowRecord, TheWorkedExampleByteForByte) {
  Registry registry;
  std::FILE* f = std::tmpfile();
  ASSERT_EQ(writeOperationWindowBlock(f, {"brightness", 27, 500, 515, 200}), ChunkError::None);
  ASSERT_EQ(writeControlBlock(f, {{"bras", "37"}}), ChunkError::None);
  const std::string want = windowBlock("brightness", 27, 500, 515, 200) + chunkS("OP2x", "OP2_") +
                           chunkS("bras", "37") + chunkS("ENDx", "OP2E");
  EXPECT_EQ(bytesOf(f), want);

  OperationWindowBlockRead block;
  ASSERT_EQ(readOperationWindowBlock(f, block), OperationRecordResult::Read);
  EXPECT_EQ(block.kind, "brightness");
  EXPECT_EQ(block.x, 27);
  EXPECT_EQ(block.y, 500);
  EXPECT_EQ(block.width, 515);
  EXPECT_EQ(block.height, 200);
  // The text starts as "stale" so that the check below fails if the reader accepts the block
  // without storing the value.
  std::vector<ControlRecordValue> values{{"bras", "stale"}};
  ASSERT_EQ(readControlBlock(f, values), OperationRecordResult::Read);
  EXPECT_EQ(values[0].text, "37");
  // The two reads together consume the file exactly, closing chunks included, so blocks can be
  // read one after another from the same stream.
  EXPECT_EQ(std::ftell(f), static_cast<long>(want.size()));
  std::fclose(f);
}

// The walk runs from an operation's last row back to its first, so tags stand in reverse table
// order: threshold gives "thps" from row 52 before "thas" from row 51.
TEST(OperationWindowRecord, ValueChunksOfEveryOperationInWalkOrder) {
  EXPECT_EQ(tagsOf("brightness"), (std::vector<std::string>{"bras"}));
  EXPECT_EQ(tagsOf("contrast"), (std::vector<std::string>{"coas"}));
  EXPECT_EQ(tagsOf("enhance"), (std::vector<std::string>{"enps"}));
  EXPECT_EQ(tagsOf("gammaAdjustment"), (std::vector<std::string>{"gmas"}));
  EXPECT_EQ(tagsOf("hueAndSaturation"), (std::vector<std::string>{"hsls", "hsss", "hshs"}));
  EXPECT_EQ(tagsOf("mirror"), (std::vector<std::string>{"mrvs", "mrhs"}));
  EXPECT_EQ(tagsOf("negate"), (std::vector<std::string>{"neps", "nebs"}));
  EXPECT_EQ(tagsOf("histogramEqualization"), (std::vector<std::string>{"hehs", "hels"}));
  EXPECT_EQ(tagsOf("threshold"), (std::vector<std::string>{"thps", "thas"}));
  // All but the last are operations without a value chunk; "nothing" is no operation's key, and it
  // too gives an empty list.
  for (const char* none : {"equalize", "grayscale", "inverse", "rotate", "combineChannels", "splitChannels", "cropper",
                           "merger", "sharpen", "smooth", "soften", "nothing"})
    EXPECT_TRUE(tagsOf(none).empty()) << none;
}

TEST(OperationWindowRecord, EmptyControlBlockAndEmptyValue) {
  Registry registry;
  std::FILE* f = std::tmpfile();
  ASSERT_EQ(writeControlBlock(f, {}), ChunkError::None);
  EXPECT_EQ(bytesOf(f), chunkS("OP2x", "OP2_") + chunkS("ENDx", "OP2E"));
  std::fclose(f);

  f = std::tmpfile();
  // An empty text still gets a chunk of its own instead of being left out.
  ASSERT_EQ(writeControlBlock(f, {{"hehs", ""}, {"hels", "10"}}), ChunkError::None);
  EXPECT_EQ(bytesOf(f), chunkS("OP2x", "OP2_") + chunkS("hehs", "") + chunkS("hels", "10") + chunkS("ENDx", "OP2E"));
  std::fclose(f);
}

TEST(OperationWindowRecord, ReorderedUnknownMissingAndOverlongChunks) {
  Registry registry;
  // "thas" before "thps", an unknown tag between, a value of 60 characters.
  const std::string sixty(60, '7');
  std::FILE* f = fileWith(chunkS("OP2x", "OP2_") + chunkS("thas", "50") + chunkS("zzzs", "x") + chunkL("abcl", 9) +
                          chunkS("thps", "1") + chunkS("ENDx", "OP2E"));
  // Values are matched by tag, not by position, and the unknown chunks between them are skipped.
  // The old text in nebs must be cleared because the file has no such chunk; otherwise it would
  // pass for a stored value.
  std::vector<ControlRecordValue> values{{"thps", {}}, {"thas", {}}, {"nebs", "left over"}};
  ASSERT_EQ(readControlBlock(f, values), OperationRecordResult::Read);
  EXPECT_EQ(values[0].text, "1");
  EXPECT_EQ(values[1].text, "50");
  EXPECT_EQ(values[2].text, "");  // missing: empty
  std::fclose(f);

  f = fileWith(chunkS("OP2x", "OP2_") + chunkS("nebs", sixty) + chunkS("ENDx", "OP2E"));
  values = {{"nebs", {}}};
  ASSERT_EQ(readControlBlock(f, values), OperationRecordResult::Read);
  EXPECT_EQ(values[0].text, std::string(49, '7'));
  std::fclose(f);

  // A 40-character kind is cut to 31; a value that long is never written.
  f = fileWith(windowBlock(std::string(40, 'k'), 1, 2, 3, 4));
  OperationWindowBlockRead block;
  ASSERT_EQ(readOperationWindowBlock(f, block), OperationRecordResult::Read);
  EXPECT_EQ(block.kind, std::string(31, 'k'));
  std::fclose(f);
  f = std::tmpfile();
  ASSERT_EQ(writeOperationWindowBlock(f, {std::string(40, 'k'), 0, 0, 0, 0}), ChunkError::None);
  // The writer applies the reader's limits, 31 characters for a kind and 49 for a value. The tags
  // "bad", of three characters, and "badl", ending in l, are dropped without an error, so None
  // does not prove that each value was written.
  ASSERT_EQ(writeControlBlock(f, {{"nebs", sixty}, {"bad", "x"}, {"badl", "x"}}), ChunkError::None);
  EXPECT_EQ(bytesOf(f), windowBlock(std::string(31, 'k'), 0, 0, 0, 0) + chunkS("OP2x", "OP2_") +
                            chunkS("nebs", std::string(49, '7')) + chunkS("ENDx", "OP2E"));
  std::fclose(f);
}

TEST(OperationWindowRecord, OtherKindsAreLeftAloneAndMissingRectangleValuesAreAbsent) {
  Registry registry;
  std::FILE* f = fileWith(chunkS("KINx", "IVC_") + chunkS("ENDx", "IVCE"));
  OperationWindowBlockRead block;
  EXPECT_EQ(readOperationWindowBlock(f, block), OperationRecordResult::Refused);
  std::vector<ControlRecordValue> values{{"bras", {}}};
  EXPECT_EQ(readControlBlock(f, values), OperationRecordResult::Refused);
  // Both refusals must leave the position at 0, or another reader tried next would start inside
  // the block.
  EXPECT_EQ(std::ftell(f), 0);
  std::fclose(f);

  // The kind alone makes a readable block: with the four rectangle chunks missing the result is
  // still Read, not Damaged.
  f = fileWith(chunkS("OPWx", "OPW_") + chunkS("KINs", "contrast") + chunkS("ENDx", "OPWE"));
  ASSERT_EQ(readOperationWindowBlock(f, block), OperationRecordResult::Read);
  EXPECT_EQ(block.kind, "contrast");
  EXPECT_FALSE(block.x || block.y || block.width || block.height);
  std::fclose(f);
}

TEST(OperationWindowRecord, EveryTruncationAndLyingLengthIsDamagedNotACrash) {
  Registry registry;
  const std::string whole = windowBlock("threshold", 27, 500, 515, 200) + chunkS("OP2x", "OP2_") +
                            chunkS("thps", "1") + chunkS("thas", "50") + chunkS("ENDx", "OP2E");
  const std::size_t windowBytes = windowBlock("threshold", 27, 500, 515, 200).size();
  // Below 12 bytes the opening chunk (4 of tag, 4 of length, 4 of value) is incomplete, so the
  // block is not recognised and is refused. From 12 on it is recognised, and a missing rest counts
  // as damage.
  for (std::size_t cut = 0; cut < whole.size(); ++cut) {
    std::FILE* f = fileWith(whole.substr(0, cut));
    OperationWindowBlockRead block;
    const OperationRecordResult first = readOperationWindowBlock(f, block);
    if (cut < 12) {
      EXPECT_EQ(first, OperationRecordResult::Refused) << cut;
    } else if (cut < windowBytes) {
      EXPECT_EQ(first, OperationRecordResult::Damaged) << cut;
    } else {
      ASSERT_EQ(first, OperationRecordResult::Read) << cut;
      std::vector<ControlRecordValue> values{{"thps", {}}, {"thas", {}}};
      // Either failure is accepted, since the cut may fall inside the control block's opening
      // chunk or after it.
      EXPECT_NE(readControlBlock(f, values), OperationRecordResult::Read) << cut;
    }
    std::fclose(f);
  }
  // Lengths past the end of the file.
  for (std::uint32_t length : {0x7fffffffu, 0xffffffffu, 100u}) {
    // Only ten bytes follow the length. 0x7fffffff is the largest signed 32-bit value and
    // 0xffffffff is -1 when taken as signed, while 100 looks believable but is still too long.
    std::FILE* f = fileWith(chunkS("OPWx", "OPW_") + "KINs" + le(length) + "brightness");
    OperationWindowBlockRead block;
    ChunkError error = ChunkError::None;
    EXPECT_EQ(readOperationWindowBlock(f, block, &error), OperationRecordResult::Damaged);
    EXPECT_EQ(error, ChunkError::BadLength);
    std::fclose(f);
  }
}

TEST(OperationWindowRecord, StoredNumbersAreBroughtOntoTheirControls) {
  struct Case {
    const char* text;
    int ticks, tick, items, index;
    bool selected;
  };
  // Ticks and items are counts, so the top position is one less: "500" on 101 ticks gives 100,
  // "37" among 3 items gives 2. Negative numbers, text without a number and a count of 0 give 0.
  // Selection holds for a number other than 0, so "-3" selects and "0" does not.
  const Case cases[] = {
      {"37", 101, 37, 3, 2, true}, {"500", 101, 100, 3, 2, true}, {"-3", 101, 0, 3, 0, true},
      {"", 101, 0, 3, 0, false},   {"abc", 41, 0, 0, 0, false},   {"0", 1, 0, 1, 0, false},
      {" 12x", 41, 12, 20, 12, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(storedTick(c.text, c.ticks), c.tick) << c.text;
    EXPECT_EQ(storedIndex(c.text, c.items), c.index) << c.text;
    EXPECT_EQ(storedSelection(c.text), c.selected) << c.text;
  }
}
