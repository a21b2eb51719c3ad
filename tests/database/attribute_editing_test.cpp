#include "database/attribute_editing.h"

#include <gtest/gtest.h>

#include <cstring>

#include "database/bit_manager.h"
#include "platform/os/files.h"
#include "support.h"

using namespace k5;

namespace {

std::vector<std::string> names(const AttributeEditor& e) {
  std::vector<std::string> out;
  for (int i = 0; i < e.count(); ++i) out.push_back(e.entry(i).name);
  return out;
}

}  // namespace

TEST(AttributeEditing, NameRules) {
  ZazBitManager bits;
  bits.addAttribute("_sys", 0);
  bits.addAttribute("cats", 0);
  AttributeEditor e(&bits);
  e.load();
  ASSERT_EQ(names(e), std::vector<std::string>{"cats"}) << "system attributes are not listed";
  struct Case {
    std::string name;
    bool ok;
  } cases[] = {{"", false},           {"_a", false},           {"cats", false}, {"CATS", false}, {"Cats", false},
               {"dogs", true},        {std::string(254, 'x'), true},            {std::string(255, 'x'), false},
               {"cats ", true},       {"\xff\xfe", true}};
  for (const Case& c : cases) EXPECT_EQ(e.isNewNameAcceptible(c.name), c.ok) << c.name.size() << " " << c.name.substr(0, 8);
}

TEST(AttributeEditing, ControlsBySelection) {
  struct Case {
    int selected, first, count;
    bool def;
    AttributeControls want;
  } cases[] = {
      {0, -1, 3, false, {true, false, false, false, false, false, false, false}},
      {1, 0, 3, true, {false, true, true, true, true, true, false, true}},
      {1, 1, 3, false, {false, true, true, true, true, false, true, true}},
      {1, 2, 3, false, {false, true, true, true, true, false, true, false}},
      {1, 0, 1, false, {false, true, true, true, true, false, false, false}},
      {2, 0, 3, true, {false, false, true, true, false, false, false, false}},
  };
  for (const Case& c : cases) {
    AttributeControls g = attributeControls(c.selected, c.first, c.count, c.def);
    SCOPED_TRACE(testing::Message() << c.selected << " at " << c.first << " of " << c.count);
    EXPECT_EQ(g.add, c.want.add);
    EXPECT_EQ(g.rename, c.want.rename);
    EXPECT_EQ(g.remove, c.want.remove);
    EXPECT_EQ(g.reset, c.want.reset);
    EXPECT_EQ(g.selectedEnabled, c.want.selectedEnabled);
    EXPECT_EQ(g.selectedChecked, c.want.selectedChecked);
    EXPECT_EQ(g.topUp, c.want.topUp);
    EXPECT_EQ(g.downBottom, c.want.downBottom);
  }
}

TEST(AttributeEditing, ConfirmationWordsInEveryMode) {
  struct Mode {
    const char* action;
    const char* word;
    const char* prompt;
    const char* label;
  } modes[] = {
      {"beDelete", "DESTROY IT", "Enter \"DESTROY IT\" to delete item.", "Attribute:"},
      {"beDeletes", "DESTROY THEM", "Enter \"DESTROY THEM\" to delete items.", "Verify:"},
      {"beReset", "WIPE IT", "Enter \"WIPE IT\" to reset item.", "Verify:"},
      {"beResets", "WIPE THEM", "Enter \"WIPE THEM\" to reset items.", "Verify:"},
  };
  for (const Mode& m : modes) {
    const AttributeDialogMode* mode = attributeDialogMode(m.action);
    ASSERT_TRUE(mode) << m.action;
    EXPECT_STREQ(mode->prompt, m.prompt);
    EXPECT_STREQ(mode->label, m.label);
    EXPECT_TRUE(mode->warning);
    std::string word = m.word, lower;
    for (char c : word) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_FALSE(confirmationTyped(*mode, word.substr(0, word.size() - 1))) << m.action << " short";
    EXPECT_TRUE(confirmationTyped(*mode, word)) << m.action;
    EXPECT_FALSE(confirmationTyped(*mode, word + "T")) << m.action << " one more";
    EXPECT_FALSE(confirmationTyped(*mode, word + " ")) << m.action << " a blank more";
    EXPECT_FALSE(confirmationTyped(*mode, lower)) << m.action << " lower case";
  }
  EXPECT_STREQ(attributeDialogMode("beAdd")->ownerAction, "addOK");
  EXPECT_STREQ(attributeDialogMode("beRename")->ownerAction, "renameOK");
  EXPECT_EQ(attributeDialogMode("beAdd")->word, nullptr);
  EXPECT_EQ(attributeDialogMode("bedelete"), nullptr) << "mode names compare exactly";
}

TEST(AttributeEditing, MovesFollowInTheBitSetsAndAtTheEndsDoNothing) {
  ZazBitManager bits;
  bits.addAttribute("_sys", 0);
  for (const char* n : {"a", "b", "c", "d", "e"}) bits.addAttribute(n, 0);
  AttributeEditor e(&bits);
  e.load();
  EXPECT_FALSE(e.up(0));
  EXPECT_FALSE(e.down(4));
  while (e.up(e.indexOf("e"))) {
  }
  EXPECT_EQ(names(e), (std::vector<std::string>{"e", "a", "b", "c", "d"}));
  EXPECT_EQ(bits.getAttributeList(), names(e));
  EXPECT_EQ(bits.getSysAttributeList(), std::vector<std::string>{"_sys"}) << "a move never crosses into the system ones";
  e.down(0);
  EXPECT_EQ(bits.getAttributeList(), (std::vector<std::string>{"a", "e", "b", "c", "d"}));
}

TEST(AttributeEditing, DefaultsResetAndRenameKeepTheDefault) {
  ZazBitManager bits;
  bits.setNumBits(40);
  AttributeEditor e(&bits);
  e.add("sunny", true);
  e.add("dark", false);
  bits.clrBit("sunny", 7);
  bits.setBit("dark", 7);
  e.setDefault(1, true);
  EXPECT_EQ(bits.getBit("dark", 9), 0) << "a new default changes no image until a reset";
  e.rename(0, "bright");
  EXPECT_TRUE(e.entry(0).defaultValue);
  EXPECT_EQ(bits.defaultValue(bits.findAttribute("bright")), 1);
  EXPECT_EQ(bits.getBit("bright", 7), 0) << "a rename keeps the bits";
  e.reset(0);
  EXPECT_EQ(bits.getBit("bright", 39), 1);
  EXPECT_EQ(bits.getBit("bright", 7), 1);
  e.setDefault(0, false);
  e.reset(0);
  EXPECT_EQ(bits.numSetBits("bright"), 0);
}

TEST(AttributeEditing, WithoutADatabaseOnlyTheTableChanges) {
  AttributeEditor e;
  e.add("x1", false);
  e.add("x2", true);
  e.up(1);
  e.rename(0, "y");
  e.reset(0);
  e.remove(1);
  EXPECT_EQ(names(e), std::vector<std::string>{"y"});
}

TEST(AttributeEditing, AtMost512CanBeAddedButMoreAreListed) {
  ZazBitManager bits;
  for (int i = 0; i < 520; ++i) bits.addAttribute("n" + std::to_string(i), 0);
  AttributeEditor e(&bits);
  e.load();
  EXPECT_EQ(e.count(), 520) << "a database made elsewhere shows all it holds";
  EXPECT_TRUE(e.full());
  EXPECT_FALSE(e.add("more", false));
  EXPECT_FALSE(bits.hasAttribute("more"));
  e.remove(0);
  e.remove(0);
  for (int i = 0; i < 6; ++i) e.remove(0);
  EXPECT_EQ(e.count(), 512);
  EXPECT_FALSE(e.add("more", false));
  e.remove(0);
  EXPECT_TRUE(e.add("more", false));
  EXPECT_STREQ(AttributeEditor::kFullText, "A database holds at most 512 user attributes.");
}

TEST(AttributeEditing, GoldenAttrsDatAfterAddRenameTopDeleteFlush) {
  k5test::TempDir dir;
  std::string error;
  auto bits = ZazBitManager::load(dir.path(), &error);
  ASSERT_TRUE(bits) << error;
  bits->addAttribute("_sys", 0);
  AttributeEditor e(bits.get());
  e.load();
  e.add("cats", false);
  e.add("dogs", true);
  e.add("birds", false);
  e.rename(e.indexOf("dogs"), "hounds");
  while (e.up(e.indexOf("birds"))) {
  }
  e.remove(e.indexOf("cats"));
  ASSERT_TRUE(bits->flushData(dir.path(), 0).empty());
  auto entry = [](const std::string& name, int def, const std::string& file) {
    std::string out(512, '\0');
    std::memcpy(out.data(), name.data(), name.size());
    out[255] = static_cast<char>(def);
    std::memcpy(out.data() + 256, file.data(), file.size());
    return out;
  };
  std::string header(512, '\0');
  std::memcpy(header.data(), "QZA1", 4);
  header[8] = 4;  // the next bit file number
  std::string want = header + entry("_sys", 0, "atr00000.qza") + entry("birds", 0, "atr00003.qza") +
                     entry("hounds", 1, "atr00002.qza");
  EXPECT_EQ(pf::readFile(dir.file("attrs.dat")), want);
  EXPECT_FALSE(pf::fileExists(dir.file("atr00001.qza"))) << "the deleted attribute's bit file goes at the flush";
}
