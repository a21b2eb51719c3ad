#include "database/bit_manager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>

#include "platform/os/files.h"
#include "support.h"

using namespace k5;

namespace {

std::string attrsHeader(std::int32_t bits, std::int32_t next) {
  std::string h(512, '\0');
  std::memcpy(h.data(), "QZA1", 4);
  for (int k = 0; k < 4; ++k) {
    h[4 + k] = static_cast<char>(static_cast<std::uint32_t>(bits) >> (8 * k));
    h[8 + k] = static_cast<char>(static_cast<std::uint32_t>(next) >> (8 * k));
  }
  return h;
}

std::string entry(const std::string& name, int def, const std::string& file) {
  std::string e(512, '\0');
  std::memcpy(e.data(), name.data(), std::min<std::size_t>(name.size(), 256));
  e[255] = static_cast<char>(def);
  std::memcpy(e.data() + 256, file.data(), std::min<std::size_t>(file.size(), 256));
  return e;
}

}  // namespace

TEST(BitManager, AttributesOrderAndBits) {
  k5test::TempDir dir;
  std::string error;
  auto m = ZazBitManager::load(dir.path(), &error);
  ASSERT_TRUE(m) << error;
  EXPECT_TRUE(m->getAttributeList().empty());
  m->setNumBits(8);
  m->addAttribute("a", 1);
  EXPECT_EQ(m->bitFileName(0), "atr00000.qza");
  EXPECT_EQ(m->getBit("a", 5), 1) << "default 1: every bit set";
  m->addAttribute("b", 0);
  m->addAttribute("_sys", 0);
  EXPECT_EQ(m->name(0), "_sys");
  EXPECT_EQ(m->getAttributeList(), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(m->getSysAttributeList(), (std::vector<std::string>{"_sys"}));
  EXPECT_EQ(m->addAttribute("a", 0), -1);

  m->setBit("b", 3, 1);
  m->setAllBits("a", 0);
  m->setNumBits(10);
  EXPECT_EQ(m->bitCount(), 10);
  EXPECT_EQ(m->getBit("a", 7), 0) << "set to 0 below the old count";
  EXPECT_EQ(m->getBit("a", 8), 1);
  EXPECT_EQ(m->getBit("a", 9), 1) << "new objects get the default";
  EXPECT_EQ(m->getBit("b", 3), 1) << "setNumBits leaves what is below the count";
  m->setBit("b", 20, 1);
  EXPECT_EQ(m->bitCount(), 21);
  EXPECT_EQ(m->getBitsCloned("b", nullptr).size(), 3u);
  EXPECT_EQ(m->numSetBits("b"), 2);
  m->setBit("b", -1, 1);
  m->setBit("b", std::int64_t{1} << 40, 1);
  EXPECT_EQ(m->bitCount(), 21) << "negative and absurd object ids are refused";
  m->setBit("nope", 1, 1);
  EXPECT_EQ(m->getBit("nope", 1), 0);

  m->renameAttribute("b", "bee");
  EXPECT_EQ(m->findAttribute("bee"), 2);
  EXPECT_EQ(m->defaultValue(2), 0);
  m->modifyAttribute("bee", 1);
  EXPECT_EQ(m->defaultValue(2), 1);
  EXPECT_EQ(m->modifyAttribute("nope", 1), -1);
  m->moveAttributeForward("bee");
  EXPECT_EQ(m->name(2), "bee") << "the last stays last";
  m->moveAttributeBackward("_sys");
  EXPECT_EQ(m->name(0), "_sys");
  m->moveAttributeBackward("bee");
  EXPECT_EQ(m->name(1), "bee");
  EXPECT_EQ(m->removeAttribute("nope"), -1);
}

TEST(BitManager, GoldenBytesRoundTripAndDeferredRemoval) {
  k5test::TempDir dir;
  std::string error;
  auto m = ZazBitManager::load(dir.path(), &error);
  m->addAttribute("a", 0);
  m->addAttribute("b", 1);
  m->setBit("a", 9, 1);
  m->setNumBits(12);
  EXPECT_TRUE(m->flushData(dir.path(), 0).empty());
  EXPECT_EQ(pf::readFile(dir.file("atr00000.qza")), std::string("\x00\x02", 2)) << "bit 9 is bit 1 of byte 1";
  EXPECT_EQ(pf::readFile(dir.file("atr00001.qza")), std::string("\xFF\xFF", 2));
  std::string want = attrsHeader(12, 2) + entry("a", 0, "atr00000.qza") + entry("b", 1, "atr00001.qza");
  EXPECT_EQ(pf::readFile(dir.file("attrs.dat")), want);

  auto again = ZazBitManager::load(dir.path(), &error);
  ASSERT_TRUE(again) << error;
  EXPECT_EQ(again->bitCount(), 12);
  EXPECT_EQ(again->getBit("a", 9), 1);
  EXPECT_EQ(again->getBit("a", 8), 0);
  EXPECT_EQ(again->getBit("b", 100), 1);
  EXPECT_EQ(again->attrsBytes(), want);

  again->removeAttribute("a");
  EXPECT_TRUE(pf::fileExists(dir.file("atr00000.qza"))) << "the bit file stays until attrs.dat no longer names it";
  again->addAttribute("c", 0);
  EXPECT_EQ(again->bitFileName(1), "atr00002.qza") << "numbers are never given out twice";
  EXPECT_TRUE(again->flushData(dir.path(), 0).empty());
  EXPECT_FALSE(pf::fileExists(dir.file("atr00000.qza")));
  EXPECT_TRUE(pf::fileExists(dir.file("atr00002.qza")));
}

TEST(BitManager, DamagedFilesAreRefused) {
  struct Case {
    const char* what;
    std::string bytes;
    const char* reason;
  } cases[] = {
      {"size", attrsHeader(0, 0) + "x", "multiple of 512"},
      {"negative", attrsHeader(-1, 0), "negative"},
      {"memory", attrsHeader(0x7FFFFFF0, 0) + std::string(512 * 40, '\0').replace(256, 12, "atr00000.qza"), "memory"},
      {"name", attrsHeader(8, 1) + entry("a", 0, "../etc/passwd"), "names the bit file"},
      {"name2", attrsHeader(8, 1) + entry("a", 0, "atrx.qza"), "names the bit file"},
      {"shared", attrsHeader(8, 2) + entry("a", 0, "atr00001.qza") + entry("b", 0, "atr00001.qza"), "share"},
  };
  for (const auto& c : cases) {
    k5test::TempDir dir;
    ASSERT_TRUE(pf::writeFileAtomic(dir.file("attrs.dat"), c.bytes));
    std::string error;
    EXPECT_FALSE(ZazBitManager::load(dir.path(), &error)) << c.what;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
    EXPECT_EQ(error.substr(0, 9), "attrs.dat");
  }
}

TEST(BitManager, LenientReadsAreNoted) {
  k5test::TempDir dir;
  std::string name(300, 'n');  // runs past its field: cut at 254
  std::string bytes = attrsHeader(16, 0) + entry(name, 7, "atr00004.qza") + entry("b", 1, "atr00002.qza");
  bytes[512 + 256 + 255] = 'X';  // the file name field without its NUL
  ASSERT_TRUE(pf::writeFileAtomic(dir.file("attrs.dat"), bytes));
  ASSERT_TRUE(pf::writeFileAtomic(dir.file("atr00002.qza"), std::string("\x01", 1)));  // short
  std::string error;
  std::vector<std::string> notes;
  auto m = ZazBitManager::load(dir.path(), &error, &notes);
  ASSERT_TRUE(m) << error;
  EXPECT_EQ(m->name(0).size(), 254u);
  EXPECT_EQ(m->defaultValue(0), 1);
  EXPECT_EQ(m->nextNumber(), 5) << "raised above the numbers in use";
  EXPECT_EQ(m->getBit(m->name(0), 3), 1) << "a missing bit file reads as the default";
  EXPECT_EQ(m->getBit("b", 0), 1);
  EXPECT_EQ(m->getBit("b", 1), 0);
  EXPECT_EQ(m->getBit("b", 9), 1) << "past a short file: the default";
  EXPECT_EQ(notes.size(), 2u);
}

// attrs.dat lost (or a flush killed after the bit files and before attrs.dat): the bit files still
// hold their numbers, and a new attribute never writes over one of them.
TEST(BitManager, ANewAttributeTakesANumberAboveEveryBitFileInTheFolder) {
  struct Case {
    const char* what;
    std::optional<std::string> attrs;
  } cases[] = {
      {"attrs.dat lost", std::nullopt},
      {"attrs.dat empty", ""},
      {"an unnamed bit file beside attrs.dat", attrsHeader(16, 1) + entry("a", 0, "atr00000.qza")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    k5test::TempDir dir;
    if (c.attrs) {
      ASSERT_TRUE(pf::writeFileAtomic(dir.file("attrs.dat"), *c.attrs));
    }
    const std::string kept("\x5A\xA5", 2);
    for (const char* f : {"atr00000.qza", "atr00003.qza", "atr00007.qza"}) ASSERT_TRUE(pf::writeFileAtomic(dir.file(f), kept));
    ASSERT_TRUE(pf::makeFolder(dir.file("atr00042.qza"))) << "a folder is no bit file";
    std::string error;
    std::vector<std::string> notes;
    auto m = ZazBitManager::load(dir.path(), &error, &notes);
    ASSERT_TRUE(m) << error;
    EXPECT_EQ(m->nextNumber(), 8);
    if (m->count() == 0) {
      ASSERT_EQ(notes.size(), 1u) << "the connect says what it found";
      EXPECT_NE(notes[0].find("atr00007.qza"), std::string::npos) << notes[0];
    }
    m->addAttribute("new", 1);
    EXPECT_EQ(m->bitFileName(m->count() - 1), "atr00008.qza");
    EXPECT_TRUE(m->flushData(dir.path(), 16).empty());
    for (const char* f : {"atr00003.qza", "atr00007.qza"}) EXPECT_EQ(pf::readFile(dir.file(f)), kept) << f << " was written over";
  }
}
