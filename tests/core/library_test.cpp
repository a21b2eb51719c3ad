#include "core/library.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

using k5::ChunkError;
using k5::library;
using k5::LibraryDiskData;

namespace {

// An in-memory file for writing and reading records.
struct MemFile {
  std::FILE* f = std::tmpfile();
  ~MemFile() { std::fclose(f); }
  std::string bytes() {
    std::fflush(f);
    long end = std::ftell(f);
    std::rewind(f);
    std::string out(static_cast<std::size_t>(end), '\0');
    EXPECT_EQ(std::fread(out.data(), 1, out.size(), f), out.size());
    std::fseek(f, end, SEEK_SET);
    return out;
  }
  void load(const std::string& bytes) {
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::rewind(f);
  }
};

std::string le32(std::uint32_t v) {
  return std::string{static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16), static_cast<char>(v >> 24)};
}

}  // namespace

TEST(Registry, EntriesByClassNameAndSignature) {
  library lib;
  int a, b, c;
  lib.add("imageKeeper", &a);
  lib.add("imageKeeper", &a);  // twice: one entry
  lib.add("editorWindow", &b);
  lib.add("imageKeeper", &c);
  EXPECT_EQ(lib.items("imageKeeper"), (std::vector<void*>{&c, &a}));
  EXPECT_TRUE(lib.items("scriptWindow").empty());
  EXPECT_EQ(lib.itemByClass("imageKeeper"), &c);
  lib.setItemName(&a, "picture");
  EXPECT_EQ(lib.itemName(&a), "picture");
  EXPECT_EQ(lib.itemByName("imageKeeper", "picture"), &a);
  lib.setItemSig(&b, 77);
  EXPECT_EQ(lib.itemBySig(77), &b);
  EXPECT_EQ(lib.itemBySig(0), nullptr);
  EXPECT_NE(lib.serialOf(&a), lib.serialOf(&c));
  lib.remove(&c);
  lib.remove(&c);  // not registered any more: nothing happens
  EXPECT_EQ(lib.itemByClass("imageKeeper"), &a);
  EXPECT_EQ(lib.serialOf(&c), 0u);

  // A walk sees every entry newest first, with its class and object name.
  lib.add("scriptWindow", &c);
  std::vector<library::Item> walk = lib.snapshot();
  ASSERT_EQ(walk.size(), 3u);
  EXPECT_EQ(walk[0].object, &c);
  EXPECT_EQ(walk[0].className, "scriptWindow");
  EXPECT_EQ(walk[1].className, "editorWindow");
  EXPECT_EQ(walk[2].objectName, "picture");
}

TEST(Chunks, GoldenBytesOfEveryKind) {
  library lib;
  int keeper;
  lib.add("imageKeeper", &keeper);
  std::uint32_t serial = lib.serialOf(&keeper);

  std::int32_t version = 3;
  void* ref = &keeper;
  char block[3] = {'x', 'y', 'z'};
  std::vector<std::uint8_t> array = {1, 2};
  std::string name = "cat.bmp", empty;
  LibraryDiskData rows[] = {LibraryDiskData::mark("KINx", "IK__"),
                            LibraryDiskData::integer("VERl", &version),
                            LibraryDiskData::reference("KEPk", &ref),
                            LibraryDiskData::block("BLKp", block, 3),
                            LibraryDiskData::bytes("RAWa", &array),
                            LibraryDiskData::text("NAMs", &name),
                            LibraryDiskData::text("EMPs", &empty),
                            LibraryDiskData::mark("ENDx", "IK_E"),
                            LibraryDiskData::end()};
  MemFile file;
  ASSERT_EQ(lib.saveData(file.f, rows), ChunkError::None);
  std::string expected = "KINx" + le32(4) + "IK__" + "VERl" + le32(3) + "KEPk" + le32(serial) + "BLKp" + le32(3) +
                         "xyz" + "RAWa" + le32(2) + "\x01\x02" + "NAMs" + le32(7) + "cat.bmp" + "EMPs" + le32(0) +
                         "ENDx" + le32(4) + "IK_E";
  EXPECT_EQ(file.bytes(), expected);

  // Read back into fresh destinations; the reference resolves to the object that was registered
  // under the saved serial, as a resurrected object would be.
  int newKeeper;
  lib.add("imageKeeper", &newKeeper);
  lib.setItemSig(&newKeeper, serial);
  std::int32_t version2 = 0;
  void* ref2 = nullptr;
  char block2[3] = {};
  std::vector<std::uint8_t> array2 = {9, 9, 9};
  std::string name2, empty2 = "preset";
  LibraryDiskData back[] = {LibraryDiskData::integer("VERl", &version2), LibraryDiskData::reference("KEPk", &ref2),
                            LibraryDiskData::block("BLKp", block2, 3),   LibraryDiskData::bytes("RAWa", &array2),
                            LibraryDiskData::text("NAMs", &name2),       LibraryDiskData::text("EMPs", &empty2),
                            LibraryDiskData::mark("ENDx", "IK_E"),       LibraryDiskData::end()};
  std::rewind(file.f);
  ASSERT_EQ(lib.loadData(file.f, back), ChunkError::None);
  EXPECT_EQ(version2, 3);
  EXPECT_EQ(ref2, &newKeeper);
  EXPECT_EQ(std::string(block2, 3), "xyz");
  EXPECT_EQ(array2, array);
  EXPECT_EQ(name2, "cat.bmp");
  EXPECT_EQ(empty2, "");
}

TEST(Chunks, RowsInAnyOrderUnknownChunksSkippedMissingOnesUntouched) {
  library lib;
  std::int32_t a = 1, b = 2, c = 3;
  LibraryDiskData out[] = {LibraryDiskData::integer("AAAl", &a), LibraryDiskData::integer("BBBl", &b),
                           LibraryDiskData::mark("ENDx", "XX_E"), LibraryDiskData::end()};
  MemFile file;
  ASSERT_EQ(lib.saveData(file.f, out), ChunkError::None);
  std::rewind(file.f);
  std::int32_t ra = 0, rb = 0, rc = 42;
  LibraryDiskData in[] = {LibraryDiskData::integer("BBBl", &rb), LibraryDiskData::integer("AAAl", &ra),
                          LibraryDiskData::integer("CCCl", &rc), LibraryDiskData::end()};
  ASSERT_EQ(lib.loadData(file.f, in), ChunkError::None);
  EXPECT_EQ(ra, 1);
  EXPECT_EQ(rb, 2);
  EXPECT_EQ(rc, 42);
  EXPECT_FALSE(in[2].found);
  (void)c;
}

TEST(Chunks, TextRowsNeverWritePastTheirCapacityAndAReferenceToNothingIsNull) {
  library lib;
  MemFile file;
  file.load("NAMs" + le32(10) + "0123456789" + "KEPk" + le32(999) + "ENDx" + le32(4) + "IK_E");
  std::string name;
  void* ref = &file;
  LibraryDiskData rows[] = {LibraryDiskData::text("NAMs", &name, 4), LibraryDiskData::reference("KEPk", &ref),
                            LibraryDiskData::end()};
  ASSERT_EQ(lib.loadData(file.f, rows), ChunkError::None);
  EXPECT_EQ(name, "0123");
  EXPECT_EQ(ref, nullptr);
}

struct HostileRecord {
  const char* name;
  std::string bytes;
  ChunkError error;
};

void PrintTo(const HostileRecord& r, std::ostream* os) { *os << r.name; }

class HostileChunks : public ::testing::TestWithParam<HostileRecord> {};

TEST_P(HostileChunks, EndTheReadWithAFailure) {
  library lib;
  MemFile file;
  file.load(GetParam().bytes);
  std::int32_t v = 0;
  std::vector<std::uint8_t> raw;
  std::string text;
  char block[8] = {};
  LibraryDiskData rows[] = {LibraryDiskData::integer("VERl", &v), LibraryDiskData::bytes("RAWa", &raw),
                            LibraryDiskData::text("NAMs", &text), LibraryDiskData::block("BLKp", block, 8),
                            LibraryDiskData::end()};
  EXPECT_EQ(lib.loadData(file.f, rows), GetParam().error);
  EXPECT_LE(raw.size(), GetParam().bytes.size());
}

INSTANTIATE_TEST_SUITE_P(
    Records, HostileChunks,
    ::testing::Values(
        HostileRecord{"Empty", "", ChunkError::EndOfFile},
        HostileRecord{"CutInsideATag", "VE", ChunkError::EndOfFile},
        HostileRecord{"CutInsideAnInteger", "VERl\x01\x02", ChunkError::EndOfFile},
        HostileRecord{"NoEndChunk", "VERl" + le32(5), ChunkError::EndOfFile},
        HostileRecord{"LengthBeyondTheFile", "RAWa" + le32(1000) + "abc", ChunkError::BadLength},
        HostileRecord{"LengthAllOnes", "RAWa" + le32(0xFFFFFFFFu) + "abcd", ChunkError::BadLength},
        HostileRecord{"HugeTextLength", "NAMs" + le32(0x7FFFFFFFu), ChunkError::BadLength},
        HostileRecord{"UnknownKindLosesThePlace", "VERz" + le32(4) + "ENDx" + le32(4) + "IK_E", ChunkError::UnknownKind},
        HostileRecord{"BlockLargerThanItsDestination", "BLKp" + le32(20) + std::string(20, 'q') + "ENDx" + le32(4) + "E__E",
                      ChunkError::None}),
    [](const auto& info) { return std::string(info.param.name); });
