// The tool palette's layout file "operations" read without a window: the names for its list, the
// records of one operation, the values of its two button kinds, and cut or damaged files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "opwindows/operation_tools_file.h"

using namespace k5;

namespace {

const char* kSample =
    "Vorn QZ operations layout\r\n"
    "RC Blur|rest of the header\r\n"
    "   RB 010 005 080 020 201 :1:Soft  |\r\n"
    "   CB 010 030 080 020 202 :0:Preview|\r\n"
    "   EF 100 005 060 020 203 :w/2:Radius|\r\n"
    "   IB 200 005 038 038 205 :2 5101 5104 1:Shape|\r\n"
    "   YB 300 040 120 030 207 :3 Low,Mid,High,2:Level|\r\n"
    "   QQ 300 040 120 030 209 :?:unknown kinds are passed over|\r\n"
    "   GB 005 000 560 110 211 ::Options|\r\n"
    "   EL\r\n"
    "RC Sharpen|\n"
    "   EF 010 010 060 020 301 :h/2:|\n"
    "   EL\n"
    " RC Indented|\n"
    "XX Other|\n"
    "RC NoBar\n"
    "EF\n"
    "RC After|\n";

}  // namespace

TEST(OperationToolsFile, NamesForTheList) {
  EXPECT_EQ(paletteOperationNames(kSample), (std::vector<std::string>{"Blur", "Sharpen"}));
  EXPECT_TRUE(paletteOperationNames("").empty());
  EXPECT_TRUE(paletteOperationNames("RC FirstLineIsIgnored|\n").empty());
  const std::string longName = "x\nRC " + std::string(100, 'n') + "|\n";
  EXPECT_EQ(paletteOperationNames(longName), (std::vector<std::string>{std::string(63, 'n')}));
}

TEST(OperationToolsFile, RecordsOfAnOperation) {
  auto records = paletteRecords(kSample, "Blur");
  ASSERT_TRUE(records);
  ASSERT_EQ(records->size(), 6u);
  const PaletteRecord& rb = (*records)[0];
  EXPECT_EQ(rb.kind, "RB");
  EXPECT_EQ(rb.x, 10);
  EXPECT_EQ(rb.top, 5);
  EXPECT_EQ(rb.width, 80);
  EXPECT_EQ(rb.height, 20);
  EXPECT_EQ(rb.id, 201);
  EXPECT_EQ(rb.value, "1");
  EXPECT_EQ(rb.label, "Soft");
  EXPECT_EQ((*records)[2].value, "");  // "w/2"
  EXPECT_EQ((*records)[2].label, "Radius");
  EXPECT_EQ((*records)[5].kind, "GB");
  EXPECT_EQ((*records)[5].label, "Options");
  int controls = 0;
  for (const PaletteRecord& r : *records) controls += paletteControlsOf(r);
  EXPECT_EQ(controls, 9);

  auto sharpen = paletteRecords(kSample, "Sharpen");
  ASSERT_TRUE(sharpen);
  ASSERT_EQ(sharpen->size(), 1u);
  EXPECT_EQ((*sharpen)[0].value, "");  // "h/2"
  EXPECT_EQ((*sharpen)[0].label, "");
  for (const char* none : {"Blu", "blur", "After", "Indented", "Other", "NoBar", ""})
    EXPECT_FALSE(paletteRecords(kSample, none)) << none;
}

TEST(OperationToolsFile, ButtonValues) {
  const ImageButtonValue image = imageButtonValue("2 5101 5104 1");
  EXPECT_EQ(image.ids, (std::vector<int>{5101, 5104}));
  EXPECT_EQ(image.index, 1);
  EXPECT_EQ(imageButtonValue("3 5101 51").ids, (std::vector<int>{5101}));
  EXPECT_EQ(imageButtonValue("2 5101 5104 7").index, 0);
  EXPECT_TRUE(imageButtonValue("x").ids.empty());
  EXPECT_TRUE(imageButtonValue("").ids.empty());
  const CycleButtonValue cycle = cycleButtonValue("3 Low,Mid,High,2");
  EXPECT_EQ(cycle.texts, (std::vector<std::string>{"Low", "Mid", "High"}));
  EXPECT_EQ(cycle.index, 2);
  EXPECT_EQ(cycleButtonValue("3 Low,Mid").texts, (std::vector<std::string>{"Low"}));
  EXPECT_EQ(cycleButtonValue("1 ,0").texts, (std::vector<std::string>{""}));
  EXPECT_TRUE(cycleButtonValue("").texts.empty());
  // Digits are taken as they come.
  EXPECT_EQ(paletteField("042"), 42);
  EXPECT_EQ(paletteField("0a5"), 495);
  EXPECT_EQ(paletteField("  1"), 100 * (32 - 48) + 10 * (32 - 48) + 1);
}

TEST(OperationToolsFile, CutFilesAndTheControlLimit) {
  // Seventeen radio buttons: sixteen controls are built, the rest left out.
  std::string many = "x\nRC Many|\n";
  for (int i = 0; i < 17; ++i) many += "   RB 010 005 080 020 " + std::to_string(400 + i) + " :1:B|\n";
  many += "   EL\n";
  auto records = paletteRecords(many, "Many");
  ASSERT_TRUE(records);
  EXPECT_EQ(records->size(), 16u);
  // An entry (two controls) that does not fit whole after fifteen buttons ends the list.
  std::string fifteen = "x\nRC F|\n";
  for (int i = 0; i < 15; ++i) fifteen += "   RB 010 005 080 020 401 :1:B|\n";
  fifteen += "   EF 010 005 080 020 500 :7:E|\n   EL\n";
  EXPECT_EQ(paletteRecords(fifteen, "F")->size(), 15u);

  // Cut at every byte: whatever is left reads without trouble, and never more than the whole.
  const std::string whole = kSample;
  for (std::size_t cut = 0; cut <= whole.size(); ++cut) {
    const std::string part = whole.substr(0, cut);
    const auto names = paletteOperationNames(part);
    EXPECT_LE(names.size(), 2u);
    if (auto r = paletteRecords(part, "Blur")) {
      EXPECT_LE(r->size(), 6u);
    }
  }
  // A record without its ":" after the fields, or without its "|", ends the list there.
  EXPECT_EQ(paletteRecords("x\nRC A|\n   RB 010 005 080 020 201 ;1:Soft|\n", "A")->size(), 0u);
  EXPECT_EQ(paletteRecords("x\nRC A|\n   CB 010 005 080 020 201 :1:Soft|\n   RB 010 005 080 020 202 :1:Soft\n", "A")->size(),
            1u);
}
