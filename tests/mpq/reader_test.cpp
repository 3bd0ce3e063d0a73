#include "mpq/mpq_reader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstring>
#include <new>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "allocation_meter.h"
#include "common/bytes.h"
#include "support/storm_archive.h"
#include "support/temp_dir.h"
#include "support/unanswered_fifo.h"
#include "support/mpq_crypt_table.h"
#include "support/recipe_fixture.h"

namespace gf {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::StormFile;

using test::crypt_table;

Bytes random_bytes(std::mt19937& rng, std::size_t n) {
  Bytes out(n);
  for (auto& b : out) b = static_cast<std::uint8_t>(rng());
  return out;
}

Bytes text_bytes(std::size_t n) {
  Bytes out(n);
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>("the quick brown fox "[i % 20] + (i / 997) % 3);
  return out;
}

Bytes zlib_stream(const Bytes& data) {
  uLongf len = compressBound(data.size());
  Bytes out(len);
  EXPECT_EQ(compress2(out.data(), &len, data.data(), data.size(), 9), Z_OK);
  out.resize(len);
  return out;
}

// A compressed sector as the format stores it: a method byte, then the zlib stream.
Bytes zlib_sector(const Bytes& data, std::uint8_t method = 0x02) {
  Bytes out{method};
  const auto z = zlib_stream(data);
  out.insert(out.end(), z.begin(), z.end());
  return out;
}

Bytes concat(const std::vector<Bytes>& parts) {
  Bytes out;
  for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// `bytes` followed by zeros up to `length`; a zlib stream ignores what follows its end.
Bytes padded(Bytes bytes, std::size_t length) {
  bytes.resize(length, 0);
  return bytes;
}

// The first `count` bytes of `bytes`.
Bytes first_bytes(Bytes bytes, std::size_t count) {
  bytes.resize(count);
  return bytes;
}

// ---------------------------------------------------------------------------------------
// Archives that StormLib wrote: our reader must give back every file byte for byte.

struct StormCase {
  const char* label;
  std::uint32_t sector_size;
  bool version1_header;
};

class StormArchives : public ::testing::TestWithParam<StormCase> {};

TEST_P(StormArchives, EveryFileReadsBackIdentically) {
  const auto& param = GetParam();
  test::TempDir dir;
  std::mt19937 rng(7);
  const std::uint32_t s = param.sector_size;
  const std::vector<StormFile> files = {
      {"Interface\\text.txt", text_bytes(5 * s + 123), test::kStormCompress},
      {"noise.bin", random_bytes(rng, 3 * s + 17), test::kStormCompress},  // sectors stored raw
      {"Data\\enc.txt", text_bytes(2 * s + 5), test::kStormCompress | test::kStormEncrypted},
      {"Data\\fix.txt", text_bytes(4 * s + 9), test::kStormCompress | test::kStormEncrypted | test::kStormFixKey},
      {"crc.txt", text_bytes(3 * s), test::kStormCompress | test::kStormSectorCrc},
      {"crcenc.txt", text_bytes(2 * s + 1),
       test::kStormCompress | test::kStormSectorCrc | test::kStormEncrypted | test::kStormFixKey},
      {"single.txt", text_bytes(3 * s + 1), test::kStormCompress | test::kStormSingleUnit},
      {"singleenc.txt", text_bytes(777),
       test::kStormCompress | test::kStormSingleUnit | test::kStormEncrypted | test::kStormFixKey},
      {"singleraw.bin", random_bytes(rng, 1000), test::kStormSingleUnit},
      {"singlerawenc.bin", random_bytes(rng, 1001), test::kStormSingleUnit | test::kStormEncrypted},
      {"plain.bin", random_bytes(rng, 2 * s + s / 2), 0},
      {"plainenc.bin", random_bytes(rng, 2 * s + s / 2 + 1), test::kStormEncrypted},
      {"plainfix.bin", random_bytes(rng, 2 * s + 3), test::kStormEncrypted | test::kStormFixKey},
      {"empty.txt", {}, test::kStormCompress},
      {"empty_single.txt", {}, test::kStormCompress | test::kStormSingleUnit},
      {"one.txt", test::bytes_of("x"), test::kStormCompress},
      {"one_single.txt", test::bytes_of("x"), test::kStormCompress | test::kStormSingleUnit},
      {"one_single_enc.txt", test::bytes_of("y"), test::kStormCompress | test::kStormSingleUnit | test::kStormEncrypted},
      {"exact_sector.txt", text_bytes(s), test::kStormCompress},
  };
  const auto path = dir / "storm.mpq";
  test::StormArchiveOptions options;
  options.sector_size = s;
  options.version1_header = param.version1_header;
  test::write_storm_archive(path, files, options);

  auto archive = mpq_open(path);
  ASSERT_TRUE(archive) << archive.error();
  EXPECT_EQ(archive->sector_size, s);
  for (const auto& f : files) {
    const auto got = mpq_read_file(*archive, f.name);
    ASSERT_TRUE(got) << f.name;
    EXPECT_EQ(*got, f.data) << f.name;
  }
  // Names are found whatever the separator and the case of ASCII letters.
  EXPECT_EQ(mpq_read_file(*archive, "interface/TEXT.TXT"), files[0].data);
  // Keys come from the part after the last '\', in any case.
  EXPECT_EQ(mpq_read_file(*archive, "DATA\\FIX.txt"), files[3].data);
  EXPECT_FALSE(mpq_read_file(*archive, "missing.txt"));
  EXPECT_FALSE(mpq_read_file(*archive, "Interface\\text.tx"));
  const auto listfile = mpq_read_file(*archive, "(listfile)");
  ASSERT_TRUE(listfile);
  EXPECT_NE(std::string(listfile->begin(), listfile->end()).find("Data\\fix.txt"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(SectorSizesAndHeaders, StormArchives,
                         ::testing::Values(StormCase{"s512_v0", 512, false}, StormCase{"s4096_v0", 4096, false},
                                           StormCase{"s4096_v1", 4096, true}, StormCase{"s65536_v1", 65536, true}),
                         [](const auto& info) { return std::string(info.param.label); });

// StormLib keeps the compression flag on a 1-byte single-unit file that it stores as is; the
// reader must still hand that byte back.
TEST(StormArchive, CompressedFlagOnStoredSingleUnitIsReadAsStored) {
  test::TempDir dir;
  const auto path = dir / "one.mpq";
  test::write_storm_archive(path, {{"one.txt", test::bytes_of("Q"), test::kStormCompress | test::kStormSingleUnit}});
  auto archive = mpq_open(path);
  ASSERT_TRUE(archive) << archive.error();
  bool checked_fixture = false;
  for (std::size_t i = 0; i < archive->block_count; ++i) {
    const auto* e = archive->block_table.data() + i * 16;
    std::uint32_t packed, unpacked, flags;
    std::memcpy(&packed, e + 4, 4);
    std::memcpy(&unpacked, e + 8, 4);
    std::memcpy(&flags, e + 12, 4);
    if (unpacked == 1 && (flags & kMpqFlagSingleUnit)) {
      EXPECT_TRUE(flags & kMpqFlagCompress);
      EXPECT_EQ(packed, 1u);
      checked_fixture = true;
    }
  }
  ASSERT_TRUE(checked_fixture);
  EXPECT_EQ(mpq_read_file(*archive, "one.txt"), test::bytes_of("Q"));
}

// ---------------------------------------------------------------------------------------
// Hand-made archives: header, data area, hash table, block table.

struct HashSlot {
  std::uint32_t name_a = 0xFFFFFFFF, name_b = 0xFFFFFFFF;
  std::uint16_t locale = 0xFFFF, platform = 0xFFFF;
  std::uint32_t block = kMpqFreeSlot;
};

HashSlot slot_for(std::string_view name, std::uint32_t block, std::uint16_t locale = 0) {
  return {mpq_hash_string(crypt_table(), name, 1), mpq_hash_string(crypt_table(), name, 2), locale, 0, block};
}

struct BlockRow {
  std::uint32_t position, packed, unpacked, flags;
};

struct Crafted {
  std::uint16_t version = 0;
  std::uint8_t shift = 3;
  Bytes data;  // placed right after the header
  std::vector<HashSlot> slots = std::vector<HashSlot>(8);
  std::vector<BlockRow> blocks;

  std::uint32_t header_size() const { return version == 0 ? 32 : 44; }
  // Position in the archive of a byte of `data`.
  std::uint32_t pos(std::size_t data_offset) const { return header_size() + static_cast<std::uint32_t>(data_offset); }
  // Appends a file and returns its position.
  std::uint32_t add_data(const Bytes& bytes) {
    const auto p = pos(data.size());
    data.insert(data.end(), bytes.begin(), bytes.end());
    return p;
  }
  std::size_t slot_of(std::string_view name) const { return mpq_hash_string(crypt_table(), name, 0) & (slots.size() - 1); }
  // Puts the name `step` slots after its start slot, which must still be free.
  void place(std::string_view name, std::uint32_t block, std::size_t step, std::uint16_t locale = 0) {
    auto& slot = slots[(slot_of(name) + step) % slots.size()];
    EXPECT_EQ(slot.block, kMpqFreeSlot) << "fixture slot taken: " << name;
    slot = slot_for(name, block, locale);
  }
  // Puts the name into the first free slot of its probe chain, as a writer would.
  void insert(std::string_view name, std::uint32_t block) {
    for (std::size_t step = 0; step < slots.size(); ++step) {
      if (slots[(slot_of(name) + step) % slots.size()].block == kMpqFreeSlot) return place(name, block, step);
    }
    ADD_FAILURE() << "fixture hash table full";
  }

  Bytes build() const {
    Bytes out(header_size(), 0);
    store_le32(out, 0, kMpqMagic);
    store_le32(out, 4, header_size());
    out[0x0C] = static_cast<std::uint8_t>(version);
    out[0x0E] = shift;
    out.insert(out.end(), data.begin(), data.end());
    Bytes hashes(slots.size() * 16);
    for (std::size_t i = 0; i < slots.size(); ++i) {
      store_le32(hashes, i * 16, slots[i].name_a);
      store_le32(hashes, i * 16 + 4, slots[i].name_b);
      store_le16(hashes, i * 16 + 8, slots[i].locale);
      store_le16(hashes, i * 16 + 10, slots[i].platform);
      store_le32(hashes, i * 16 + 12, slots[i].block);
    }
    Bytes rows(blocks.size() * 16);
    for (std::size_t i = 0; i < blocks.size(); ++i) {
      store_le32(rows, i * 16, blocks[i].position);
      store_le32(rows, i * 16 + 4, blocks[i].packed);
      store_le32(rows, i * 16 + 8, blocks[i].unpacked);
      store_le32(rows, i * 16 + 12, blocks[i].flags);
    }
    store_le32(out, 0x10, static_cast<std::uint32_t>(out.size()));
    store_le32(out, 0x18, static_cast<std::uint32_t>(slots.size()));
    const auto enc_hashes = mpq_encrypt(crypt_table(), hashes, mpq_hash_table_key(crypt_table()));
    out.insert(out.end(), enc_hashes.begin(), enc_hashes.end());
    store_le32(out, 0x14, static_cast<std::uint32_t>(out.size()));
    store_le32(out, 0x1C, static_cast<std::uint32_t>(blocks.size()));
    const auto enc_blocks = mpq_encrypt(crypt_table(), rows, mpq_block_table_key(crypt_table()));
    out.insert(out.end(), enc_blocks.begin(), enc_blocks.end());
    return out;
  }
};

// Adds an uncompressed, unencrypted file and returns its block index.
std::uint32_t add_plain(Crafted& c, const Bytes& bytes) {
  const auto p = c.add_data(bytes);
  c.blocks.push_back({p, static_cast<std::uint32_t>(bytes.size()), static_cast<std::uint32_t>(bytes.size()), 0x80000000});
  return static_cast<std::uint32_t>(c.blocks.size() - 1);
}

Result<MpqArchive> open_bytes(const test::TempDir& dir, const Bytes& bytes, const char* name = "a.mpq") {
  test::write_file(dir / name, bytes);
  return mpq_open(dir / name);
}

std::string open_error(const Bytes& bytes) {
  test::TempDir dir;
  auto a = open_bytes(dir, bytes);
  return a ? std::string("opened") : a.error();
}

TEST(MpqOpen, FailureTexts) {
  Bytes empty_header(32, 0);
  store_le32(empty_header, 0, kMpqMagic);

  Bytes wrong_magic = empty_header;
  wrong_magic[3] = 0x1B;
  EXPECT_EQ(open_error(Bytes(31, 0)), "not an MPQ file");
  Bytes magic31(empty_header.begin(), empty_header.begin() + 31);
  EXPECT_EQ(open_error(magic31), "not an MPQ file");
  EXPECT_EQ(open_error(wrong_magic), "not an MPQ file");

  Bytes v1_short(40, 0);
  store_le32(v1_short, 0, kMpqMagic);
  v1_short[0x0C] = 1;
  EXPECT_EQ(open_error(v1_short), "short MPQ header v1");

  test::TempDir dir;
  auto missing = mpq_open(dir / "absent.mpq");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "No such file or directory");
}

TEST(MpqOpen, EmptyArchiveOpensAndHoldsNothing) {
  Bytes header(32, 0);
  store_le32(header, 0, kMpqMagic);
  test::TempDir dir;
  auto a = open_bytes(dir, header);
  ASSERT_TRUE(a) << a.error();
  EXPECT_EQ(a->hash_count, 0u);
  EXPECT_FALSE(mpq_read_file(*a, "anything"));
  EXPECT_FALSE(mpq_read_file(*a, ""));
}

TEST(MpqOpen, TableBoundsAreCheckedToTheLastByte) {
  Crafted c;
  add_plain(c, test::bytes_of("hello"));
  c.insert("hello.txt", 0);
  const Bytes good = c.build();
  {
    test::TempDir dir;
    auto a = open_bytes(dir, good);  // the block table ends exactly at the end of the file
    ASSERT_TRUE(a) << a.error();
    EXPECT_EQ(mpq_read_file(*a, "hello.txt"), test::bytes_of("hello"));
  }
  Bytes block_over = good;
  store_le32(block_over, 0x1C, load_le32(good, 0x1C) + 1);
  EXPECT_EQ(open_error(block_over), "hash/block table out of bounds");
  Bytes block_shifted = good;
  store_le32(block_shifted, 0x14, load_le32(good, 0x14) + 1);
  EXPECT_EQ(open_error(block_shifted), "hash/block table out of bounds");

  // Shifted by one block row and one byte, the hash table ends a byte after the file.
  Bytes hash_over = good;
  store_le32(hash_over, 0x10, load_le32(good, 0x10) + 16 + 1);
  EXPECT_EQ(open_error(hash_over), "hash/block table out of bounds");
  Bytes hash_end = good;
  store_le32(hash_end, 0x10, load_le32(good, 0x10) + 16);  // ends exactly at the end of the file
  EXPECT_EQ(open_error(hash_end), "opened");
  Bytes hash_huge = good;
  store_le32(hash_huge, 0x18, 0xFFFFFFFF);
  EXPECT_EQ(open_error(hash_huge), "hash/block table out of bounds");
}

TEST(MpqOpen, Version1HeaderHighWordsMoveTheTables) {
  Crafted c;
  c.version = 1;
  add_plain(c, test::bytes_of("v1 data"));
  c.insert("v1.txt", 0);
  Bytes bytes = c.build();
  {
    test::TempDir dir;
    auto a = open_bytes(dir, bytes);
    ASSERT_TRUE(a) << a.error();
    EXPECT_EQ(mpq_read_file(*a, "v1.txt"), test::bytes_of("v1 data"));
  }
  bytes[0x28] = 1;  // hash table now 4 GiB further on
  EXPECT_EQ(open_error(bytes), "hash/block table out of bounds");
  bytes[0x28] = 0;
  bytes[0x2A] = 1;
  EXPECT_EQ(open_error(bytes), "hash/block table out of bounds");
  // A version-0 header ignores whatever lies at 0x28.
  bytes[0x0C] = 0;
  EXPECT_EQ(open_error(bytes), "opened");
}

TEST(MpqOpen, ShortHeaderWhenTheFirstBytesCannotBeRead) {
  test::TempDir dir;
  // A folder opens read-only but cannot be read; give it entries so its size is not tiny.
  for (int i = 0; i < 16; ++i) test::write_file(dir / ("folder/entry-with-a-long-name-" + std::to_string(i)), "x");
  struct stat st {};
  ASSERT_EQ(::stat((dir / "folder").c_str(), &st), 0);
  if (st.st_size < 32) GTEST_SKIP() << "folder size below 32 on this file system";
  auto a = mpq_open(dir / "folder");
  ASSERT_FALSE(a);
  EXPECT_EQ(a.error(), "short MPQ header");
}

// A FIFO holds nothing by its metadata: it is no MPQ file, and no writer is waited for.
TEST(MpqOpen, FifoIsNoArchiveAndIsNotWaitedFor) {
  test::TempDir dir;
  const test::UnansweredFifo fifo(dir / "pipe.mpq");
  auto a = mpq_open(dir / "pipe.mpq");
  ASSERT_FALSE(a);
  EXPECT_EQ(a.error(), "not an MPQ file");
  EXPECT_FALSE(fifo.was_needed()) << "the open waited for a writer";
}

TEST(MpqLookup, ProbeChainRules) {
  Crafted c;
  const auto first = add_plain(c, test::bytes_of("first"));
  const auto second = add_plain(c, test::bytes_of("second"));
  const auto third = add_plain(c, test::bytes_of("third"));

  // After a deleted slot: found.
  c.slots[c.slot_of("after_deleted.txt")].block = kMpqDeletedSlot;
  c.slots[c.slot_of("after_deleted.txt")].name_a = 1;
  c.place("after_deleted.txt", first, 1);
  Bytes with_deleted = c.build();
  test::TempDir dir;
  auto a = open_bytes(dir, with_deleted, "deleted.mpq");
  ASSERT_TRUE(a) << a.error();
  EXPECT_EQ(mpq_read_file(*a, "after_deleted.txt"), test::bytes_of("first"));

  // A deleted slot that still carries the name's checks is passed over too.
  Crafted r = c;
  r.slots = std::vector<HashSlot>(8);
  r.place("reused.txt", kMpqDeletedSlot, 0);
  r.place("reused.txt", second, 1);
  auto ra = open_bytes(dir, r.build(), "reused.mpq");
  ASSERT_TRUE(ra) << ra.error();
  EXPECT_EQ(mpq_read_file(*ra, "reused.txt"), test::bytes_of("second"));

  // After a free slot: the search stops.
  Crafted d = c;
  d.slots = std::vector<HashSlot>(8);
  d.place("after_free.txt", first, 1);
  auto b = open_bytes(dir, d.build(), "free.mpq");
  ASSERT_TRUE(b) << b.error();
  EXPECT_FALSE(mpq_read_file(*b, "after_free.txt"));

  // Same name twice with different locales: the first in probe order wins.
  Crafted e = c;
  e.slots = std::vector<HashSlot>(8);
  e.place("twice.txt", second, 0, 0x0409);
  e.place("twice.txt", third, 1, 0);
  // Probing wraps around the end of the table.
  const std::size_t wrap_step = 8 - e.slot_of("wrap.txt");
  e.place("wrap.txt", third, wrap_step);
  for (std::size_t i = e.slot_of("wrap.txt"); i < 8; ++i) {
    if (e.slots[i].block == kMpqFreeSlot) e.slots[i] = {2, 2, 0, 0, kMpqDeletedSlot};
  }
  auto f = open_bytes(dir, e.build(), "locale.mpq");
  ASSERT_TRUE(f) << f.error();
  EXPECT_EQ(mpq_read_file(*f, "twice.txt"), test::bytes_of("second"));
  if (e.slot_of("wrap.txt") != 0) {
    EXPECT_EQ(mpq_read_file(*f, "wrap.txt"), test::bytes_of("third"));
  }

  // A full table without the name: every slot is examined once, then absent.
  Crafted g = c;
  for (std::size_t i = 0; i < 8; ++i) g.slots[i] = {3, 3, 0, 0, first};
  auto h = open_bytes(dir, g.build(), "full.mpq");
  ASSERT_TRUE(h) << h.error();
  EXPECT_FALSE(mpq_read_file(*h, "nobody.txt"));
}

TEST(MpqLookup, BlockIndexAndEmptyFiles) {
  Crafted c;
  add_plain(c, test::bytes_of("zero"));
  c.blocks.push_back({0, 0, 0, kMpqFlagCompress | kMpqFlagEncrypted | 0x80000000});  // empty, whatever the flags
  c.blocks.push_back({0xFFFFFF00, 50, 0, kMpqFlagSingleUnit | kMpqFlagCompress});      // empty, never read
  c.insert("empty.txt", 1);
  c.insert("empty_far.txt", 2);
  c.insert("at_count.txt", 3);  // equal to the block count
  c.insert("reserved.txt", 0xFFFFFFFD);
  test::TempDir dir;
  auto a = open_bytes(dir, c.build());
  ASSERT_TRUE(a) << a.error();
  ASSERT_EQ(a->block_count, 3u);
  EXPECT_EQ(mpq_read_file(*a, "empty.txt"), Bytes{});
  EXPECT_EQ(mpq_read_file(*a, "empty_far.txt"), Bytes{});
  EXPECT_FALSE(mpq_read_file(*a, "at_count.txt"));
  EXPECT_FALSE(mpq_read_file(*a, "reserved.txt"));
}

TEST(MpqLookup, BadBlocksGiveAbsent) {
  Crafted c;
  const Bytes payload = text_bytes(3000);
  const auto p = c.add_data(payload);
  // Uncompressed but reaching beyond the end of the file.
  c.blocks.push_back({p, 3000, 0xFFFFFF00, 0x80000000});
  c.insert("too_long.txt", 0);
  // Sectored and compressed, but its offset table points beyond its span.
  Bytes table(2 * 4);
  store_le32(table, 0, 8);
  store_le32(table, 4, 0x7FFFFFFF);
  const auto q = c.add_data(table);
  c.blocks.push_back({q, 8, 100, kMpqFlagCompress});
  c.insert("bad_table.txt", 1);
  // Single unit, compressed, stored in 0 and 1 bytes.
  c.blocks.push_back({q, 0, 100, kMpqFlagCompress | kMpqFlagSingleUnit});
  c.insert("single0.txt", 2);
  c.blocks.push_back({q, 1, 100, kMpqFlagCompress | kMpqFlagSingleUnit});
  c.insert("single1.txt", 3);
  test::TempDir dir;
  auto a = open_bytes(dir, c.build());
  ASSERT_TRUE(a) << a.error();
  for (const char* name : {"too_long.txt", "bad_table.txt", "single0.txt", "single1.txt"})
    EXPECT_FALSE(mpq_read_file(*a, name)) << name;
}

TEST(MpqLookup, HugeSectorShiftOpensAndReadsOnlyPlainFiles) {
  Crafted c;
  c.shift = 60;
  add_plain(c, test::bytes_of("plain bytes"));
  c.insert("plain.txt", 0);
  const auto p = c.add_data(zlib_sector(text_bytes(100)));
  c.blocks.push_back({p, 40, 100, kMpqFlagCompress});
  c.insert("packed.txt", 1);
  c.blocks.push_back({p, 8, 8, kMpqFlagEncrypted});
  c.insert("secret.txt", 2);
  test::TempDir dir;
  auto a = open_bytes(dir, c.build());
  ASSERT_TRUE(a) << a.error();
  EXPECT_EQ(mpq_read_file(*a, "plain.txt"), test::bytes_of("plain bytes"));
  EXPECT_FALSE(mpq_read_file(*a, "packed.txt"));
  EXPECT_FALSE(mpq_read_file(*a, "secret.txt"));
}

// An uncompressed, encrypted file: each sector-sized piece has a key of its own, and the
// 1-3 bytes after the last whole word of the last piece stay as stored.
TEST(MpqLookup, EncryptedPlainFileUsesOneKeyPerSector) {
  Crafted c;
  c.shift = 0;  // 512-byte sectors
  std::mt19937 rng(3);
  const Bytes plain = random_bytes(rng, 512 * 2 + 259);
  const std::string name = "Folder\\secret.bin";
  const std::uint32_t position = c.pos(c.data.size());
  const std::uint32_t flags = kMpqFlagEncrypted | kMpqFlagFixKey;
  const std::uint32_t key = mpq_file_key(crypt_table(), name, flags, position, static_cast<std::uint32_t>(plain.size()));
  Bytes stored;
  for (std::uint32_t i = 0; i < 3; ++i) {
    const std::span<const std::uint8_t> piece(plain.data() + i * 512, std::min<std::size_t>(512, plain.size() - i * 512));
    const auto enc = mpq_encrypt(crypt_table(), piece, key + i);
    stored.insert(stored.end(), enc.begin(), enc.end());
  }
  EXPECT_TRUE(std::equal(plain.end() - 3, plain.end(), stored.end() - 3));
  c.add_data(stored);
  c.blocks.push_back({position, static_cast<std::uint32_t>(stored.size()), static_cast<std::uint32_t>(plain.size()), flags});
  c.insert(name, 0);
  test::TempDir dir;
  auto a = open_bytes(dir, c.build());
  ASSERT_TRUE(a) << a.error();
  EXPECT_EQ(mpq_read_file(*a, name), plain);
  EXPECT_EQ(mpq_read_file(*a, "FOLDER\\SECRET.BIN"), plain);
}

// ---------------------------------------------------------------------------------------
// The stored-form decoders on their own.

Bytes offsets(std::initializer_list<std::uint32_t> entries) {
  Bytes out;
  for (auto e : entries) {
    out.resize(out.size() + 4);
    store_le32(out, out.size() - 4, e);
  }
  return out;
}

// Builds a stored span from pieces, with its offset table in front.
std::pair<Bytes, Bytes> sector_span(const std::vector<Bytes>& pieces) {
  std::vector<std::uint32_t> entries;
  std::uint32_t at = static_cast<std::uint32_t>((pieces.size() + 1) * 4);
  for (const auto& p : pieces) {
    entries.push_back(at);
    at += static_cast<std::uint32_t>(p.size());
  }
  entries.push_back(at);
  Bytes table;
  for (auto e : entries) {
    table.resize(table.size() + 4);
    store_le32(table, table.size() - 4, e);
  }
  Bytes span = table;
  for (const auto& p : pieces) span.insert(span.end(), p.begin(), p.end());
  return {span, table};
}

TEST(MpqDecodeSectors, RawAndCompressedPieces) {
  const std::uint64_t s = 64;
  const Bytes a = text_bytes(64), b = text_bytes(64), tail = text_bytes(20);
  struct Case {
    const char* label;
    std::vector<Bytes> pieces;
    std::uint32_t unpacked;
    std::optional<Bytes> expected;
  };
  Bytes odd_first = a;
  odd_first[0] = 0x08;  // looks like another method byte, but a full sector is raw
  Bytes expected_mixed = a;
  expected_mixed.insert(expected_mixed.end(), b.begin(), b.end());
  expected_mixed.insert(expected_mixed.end(), tail.begin(), tail.end());
  Bytes short_tail(tail.begin(), tail.begin() + 10);
  ASSERT_LT(zlib_sector(tail).size(), 40u) << "the fixture's padding must not cut the stream";
  const std::vector<Case> cases = {
      {"all compressed", {zlib_sector(a), zlib_sector(b), zlib_sector(tail)}, 148, expected_mixed},
      {"raw full sector whatever its first byte", {odd_first, zlib_sector(b)}, 128, [&] {
         Bytes e = odd_first;
         e.insert(e.end(), b.begin(), b.end());
         return e;
       }()},
      {"last sector at its remaining length is raw", {zlib_sector(a), zlib_sector(b), tail}, 148, expected_mixed},
      {"method byte is not checked", {zlib_sector(a, 0x7F), zlib_sector(b, 0x00), zlib_sector(tail, 0x08)}, 148,
       expected_mixed},
      // The output length is not compared with the unpacked size.
      {"short last sector is taken as inflated", {zlib_sector(a), zlib_sector(short_tail)}, 84, [&] {
         Bytes e = a;
         e.insert(e.end(), short_tail.begin(), short_tail.end());
         return e;
       }()},
      // At the sector size or at the remaining count a sector is raw and gives its share of
      // the file: what lies past the share (a last sector's padding) is not the file's.
      {"last sector a whole sector long while less remains",
       {zlib_sector(a), zlib_sector(b), padded(zlib_sector(tail), 64)}, 148,
       concat({a, b, first_bytes(padded(zlib_sector(tail), 64), 20)})},
      {"first sector as long as the whole file", {padded(zlib_sector(a), 148), zlib_sector(b), zlib_sector(tail)}, 148,
       concat({first_bytes(padded(zlib_sector(a), 148), 64), b, tail})},
      {"last sector a whole sector long and no stream", {zlib_sector(a), zlib_sector(b), text_bytes(64)}, 148,
       concat({a, b, first_bytes(text_bytes(64), 20)})},
      // Longer than its share but neither of those lengths, it is a method byte and a stream.
      {"longer than its share and no stream", {zlib_sector(a), zlib_sector(b), text_bytes(40)}, 148, std::nullopt},
      {"longer than its share, a stream", {zlib_sector(a), zlib_sector(b), padded(zlib_sector(tail), 40)}, 148,
       expected_mixed},
      {"empty piece", {zlib_sector(a), Bytes{}}, 84, std::nullopt},
      {"broken stream", {zlib_sector(a), Bytes{0x02, 0x78, 0x9C, 0x01}}, 84, std::nullopt},
      {"method byte only", {Bytes{0x02}, a}, 128, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto [span, table_bytes] = sector_span(c.pieces);
    const auto got = mpq_decode_sectors(crypt_table(), span, c.unpacked, kMpqFlagCompress, s, 0, table_bytes);
    EXPECT_EQ(got, c.expected) << c.label;
  }
}

// A last sector stored raw at the full sector size, its tail padded: StormLib reads the file,
// and so does the reader, padding and all (the file's length is not compared with its size).
TEST(MpqDecodeSectors, LastSectorPaddedToTheSectorSizeIsRawAsStormLibReadsIt) {
  constexpr std::size_t s = 4096;  // StormLib opens no archive of 512-byte sectors
  constexpr std::size_t tail = 100;
  std::mt19937 rng(3);
  const Bytes first = text_bytes(s);
  const struct {
    const char* label;
    Bytes last;  // a whole sector, of which the file's last 100 bytes are the start
  } cases[] = {
      {"raw tail and zeros", padded(random_bytes(rng, tail), s)},
      {"a stream, padded", padded(zlib_sector(text_bytes(tail)), s)},  // raw all the same
  };
  for (const auto& c : cases) {
    Crafted archive;
    archive.shift = 3;
    const auto [span, table_bytes] = sector_span({zlib_sector(first), c.last});
    archive.blocks.push_back({archive.add_data(span), static_cast<std::uint32_t>(span.size()),
                              static_cast<std::uint32_t>(s + tail), 0x80000000 | kMpqFlagCompress});
    archive.insert("padded.bin", 0);
    Bytes bytes = archive.build();
    store_le32(bytes, 8, static_cast<std::uint32_t>(bytes.size()));  // StormLib checks the archive size
    test::TempDir dir;
    test::write_file(dir / "padded.mpq", bytes);

    const Bytes tail_as_stored(c.last.begin(), c.last.begin() + tail);
    ASSERT_EQ(test::storm_read_file(dir / "padded.mpq", "padded.bin"), concat({first, tail_as_stored})) << c.label;
    const auto opened = mpq_open(dir / "padded.mpq");
    ASSERT_TRUE(opened) << opened.error();
    EXPECT_EQ(mpq_read_file(*opened, "padded.bin"), concat({first, tail_as_stored})) << c.label;
  }
}

// A compressed sector inflates into at most the bytes it stands for: the sector size, or what
// remains of the file for the last one. A stream that gives more is a damaged block.
TEST(MpqDecodeSectors, EachSectorInflatesIntoAtMostItsOwnSize) {
  const std::uint64_t s = 64;
  const Bytes full = Bytes(64, 'a'), tail = Bytes(20, 'b');
  const Bytes full_plus = Bytes(65, 'a'), tail_plus = Bytes(21, 'b');
  Bytes both = full;
  both.insert(both.end(), tail.begin(), tail.end());
  const struct {
    const char* label;
    std::vector<Bytes> pieces;
    std::optional<Bytes> expected;
  } cases[] = {
      {"each sector exactly its size", {zlib_sector(full), zlib_sector(tail)}, both},
      {"a full sector one byte over", {zlib_sector(full_plus), zlib_sector(tail)}, std::nullopt},
      {"the last sector one byte over what remains", {zlib_sector(full), zlib_sector(tail_plus)}, std::nullopt},
      {"the last sector a whole sector long", {zlib_sector(full), zlib_sector(full)}, std::nullopt},
  };
  for (const auto& c : cases) {
    for (const auto& piece : c.pieces) ASSERT_LT(piece.size(), 20u) << c.label << ": the fixture must compress";
    const auto [span, t] = sector_span(c.pieces);
    EXPECT_EQ(mpq_decode_sectors(crypt_table(), span, 84, kMpqFlagCompress, s, 0, t), c.expected) << c.label;
  }
}

// A file that declares 1 byte but whose one sector inflates to megabytes costs no more than
// what it declares: the stream is refused, not inflated into a buffer of its own size.
TEST(MpqLookup, SectorThatInflatesFarBeyondTheFileSizeCostsNoMemory) {
  Crafted c;
  c.shift = 15;  // 16 MiB sectors
  const Bytes bomb = zlib_sector(Bytes(8u << 20, 0));
  ASSERT_LT(bomb.size(), 16u << 10);
  const auto [span, offsets_bytes] = sector_span({bomb});
  const auto p = c.add_data(span);
  c.blocks.push_back({p, static_cast<std::uint32_t>(span.size()), 1, kMpqFlagCompress});
  c.insert("(listfile)", 0);
  test::TempDir dir;
  auto a = open_bytes(dir, c.build());
  ASSERT_TRUE(a) << a.error();
  const test::AllocationPeak peak;
  EXPECT_FALSE(mpq_read_file(*a, "(listfile)"));
  EXPECT_LT(peak.bytes_above_start(), 1u << 20);
}

// A block may declare 4 GiB over a stream that is garbage from its first byte: it is absent,
// and reading it costs what the archive holds (and the sectored reader's first guess of
// 16 MiB), not what the block declares. The allocation limit turns a buffer of the declared
// size into a failure here instead of a gigabyte taken from the machine.
TEST(MpqLookup, GarbageBehindAHugeDeclaredSizeCostsOnlyWhatItHolds) {
  std::mt19937 rng(11);
  Bytes stream{0x02};
  const Bytes garbage = random_bytes(rng, 1u << 20);
  stream.insert(stream.end(), garbage.begin(), garbage.end());
  Crafted c;
  c.shift = 22;  // 2 GiB sectors: a sector's share of the file is 2 GiB
  const auto single = c.add_data(stream);
  c.blocks.push_back({single, static_cast<std::uint32_t>(stream.size()), 0xFFFFFFFF,
                      kMpqFlagCompress | kMpqFlagSingleUnit});
  c.insert("single.bin", 0);
  const auto [span, offsets_bytes] = sector_span({stream, Bytes{0x02, 0x78}});
  const auto sectored = c.add_data(span);
  c.blocks.push_back({sectored, static_cast<std::uint32_t>(span.size()), 0xFFFFFFFF, kMpqFlagCompress});
  c.insert("sectored.bin", 1);
  test::TempDir dir;
  auto a = open_bytes(dir, c.build());
  ASSERT_TRUE(a) << a.error();
  const struct {
    const char* name;
    std::size_t peak_below;
  } cases[] = {{"single.bin", 4u << 20}, {"sectored.bin", 24u << 20}};
  for (const auto& k : cases) {
    const test::AllocationLimit limit(64u << 20);
    const test::AllocationPeak peak;
    try {
      EXPECT_FALSE(mpq_read_file(*a, k.name)) << k.name;
    } catch (const std::bad_alloc&) {
      ADD_FAILURE() << k.name << ": one allocation asked for more than 64 MiB";
    }
    EXPECT_LT(peak.bytes_above_start(), k.peak_below) << k.name;
  }
}

// A caller that knows the size it needs bounds the read: a file that declares more is absent
// before any of it is read, so a stream behind 1 GiB that would inflate to 16 MiB costs
// nothing. Up to the bound, every stored form reads as it does without one.
TEST(MpqLookup, AFileDeclaringMoreThanTheCallerWantsIsAbsentUnread) {
  const Bytes zeros = zlib_sector(Bytes(16u << 20, 0));
  ASSERT_LT(zeros.size(), 64u << 10);
  Crafted c;
  c.shift = 22;  // 2 GiB sectors: the 1 GiB file is one sector
  c.blocks.push_back({c.add_data(zeros), static_cast<std::uint32_t>(zeros.size()), 1u << 30,
                      kMpqFlagCompress | kMpqFlagSingleUnit});
  c.insert("single.bin", 0);
  const auto [span, offsets_bytes] = sector_span({zeros});
  c.blocks.push_back({c.add_data(span), static_cast<std::uint32_t>(span.size()), 1u << 30, kMpqFlagCompress});
  c.insert("sectored.bin", 1);
  const Bytes text = text_bytes(1000);
  c.insert("plain.txt", add_plain(c, text));
  const Bytes packed = zlib_sector(text);
  c.blocks.push_back({c.add_data(packed), static_cast<std::uint32_t>(packed.size()), 1000,
                      kMpqFlagCompress | kMpqFlagSingleUnit});
  c.insert("packed.txt", 3);
  test::TempDir dir;
  auto a = open_bytes(dir, c.build());
  ASSERT_TRUE(a) << a.error();

  for (const char* name : {"single.bin", "sectored.bin"}) {
    const test::AllocationPeak peak;
    EXPECT_FALSE(mpq_read_file(*a, name, 1000)) << name;
    EXPECT_LT(peak.bytes_above_start(), 64u << 10) << name;
  }
  for (const char* name : {"plain.txt", "packed.txt"}) {
    EXPECT_EQ(mpq_read_file(*a, name, 1000), text) << name;
    EXPECT_EQ(mpq_read_file(*a, name), text) << name;
    EXPECT_FALSE(mpq_read_file(*a, name, 999)) << name;
  }
  EXPECT_EQ(mpq_read_block(*a, 2, "plain.txt", 1000), text);
  EXPECT_FALSE(mpq_read_block(*a, 3, "packed.txt", 999));
}

TEST(MpqDecodeSectors, OffsetTableFaults) {
  const Bytes a = text_bytes(64);
  const auto [span, good] = sector_span({zlib_sector(a), zlib_sector(a)});
  EXPECT_TRUE(mpq_decode_sectors(crypt_table(), span, 128, kMpqFlagCompress, 64, 0, good));
  Bytes backwards = good;
  store_le32(backwards, 4, load_le32(good, 8) + 1);  // entry 1 beyond entry 2
  EXPECT_FALSE(mpq_decode_sectors(crypt_table(), span, 128, kMpqFlagCompress, 64, 0, backwards));
  Bytes beyond = good;
  store_le32(beyond, 8, static_cast<std::uint32_t>(span.size() + 1));
  EXPECT_FALSE(mpq_decode_sectors(crypt_table(), span, 128, kMpqFlagCompress, 64, 0, beyond));
  // Fewer entries than the sectors need: refused instead of read past the table.
  EXPECT_FALSE(mpq_decode_sectors(crypt_table(), span, 128, kMpqFlagCompress, 64, 0, offsets({12, 40})));
}

TEST(MpqDecodeSectors, EncryptedPiecesUseKeyPlusIndex) {
  const std::uint32_t key = 0x01234567;
  const Bytes a = text_bytes(64), b = text_bytes(30);
  std::vector<Bytes> pieces = {zlib_sector(a), b};
  pieces[0] = mpq_encrypt(crypt_table(), pieces[0], key);
  pieces[1] = mpq_encrypt(crypt_table(), pieces[1], key + 1);
  const auto [span, t] = sector_span(pieces);
  Bytes expected = a;
  expected.insert(expected.end(), b.begin(), b.end());
  EXPECT_EQ(mpq_decode_sectors(crypt_table(), span, 94, kMpqFlagCompress | kMpqFlagEncrypted, 64, key, t), expected);
  EXPECT_NE(mpq_decode_sectors(crypt_table(), span, 94, kMpqFlagCompress | kMpqFlagEncrypted, 64, key + 1, t), expected);
}

TEST(MpqDecodeSingle, Cases) {
  const Bytes text = text_bytes(500);
  const auto packed = zlib_sector(text);
  const std::uint32_t c = kMpqFlagCompress | kMpqFlagSingleUnit;
  EXPECT_EQ(mpq_decode_single(crypt_table(), packed, 0, 500, c, "x"), text);
  EXPECT_EQ(mpq_decode_single(crypt_table(), packed, 0, 500, kMpqFlagImplode | kMpqFlagSingleUnit, "x"), text);
  EXPECT_FALSE(mpq_decode_single(crypt_table(), Bytes{}, 0, 500, c, "x"));
  EXPECT_FALSE(mpq_decode_single(crypt_table(), Bytes{0x02}, 0, 500, c, "x"));
  // Stored as is although flagged compressed: not below the unpacked size.
  EXPECT_EQ(mpq_decode_single(crypt_table(), test::bytes_of("raw!"), 0, 4, c, "x"), test::bytes_of("raw!"));
  // The stream inflates into at most the unpacked size; more is a damaged block.
  const Bytes runs(2000, 'z');
  const auto tiny = zlib_sector(runs);
  EXPECT_FALSE(mpq_decode_single(crypt_table(), tiny, 0, 1999, c, "x"));
  EXPECT_EQ(mpq_decode_single(crypt_table(), tiny, 0, 2000, c, "x"), runs);
  std::mt19937 rng(9);
  Bytes half_noise = random_bytes(rng, 150);
  half_noise.resize(300, 0);
  const auto half_packed = zlib_sector(half_noise);
  ASSERT_GT(half_packed.size() * 2, 300u);  // more than twice the stored length is still refused
  ASSERT_LT(half_packed.size(), 299u);
  EXPECT_FALSE(mpq_decode_single(crypt_table(), half_packed, 0, 299, c, "x"));
  EXPECT_EQ(mpq_decode_single(crypt_table(), half_packed, 0, 300, c, "x"), half_noise);
  // Encrypted with the key of the plain name, adjusted by position and size.
  const std::uint32_t flags = c | kMpqFlagEncrypted | kMpqFlagFixKey;
  const auto key = mpq_file_key(crypt_table(), "dir\\file.txt", flags, 0x20, 500);
  const auto enc = mpq_encrypt(crypt_table(), packed, key);
  EXPECT_EQ(mpq_decode_single(crypt_table(), enc, 0x20, 500, flags, "other\\file.txt"), text);
  EXPECT_NE(mpq_decode_single(crypt_table(), enc, 0x24, 500, flags, "dir\\file.txt"), std::optional<Bytes>(text));
  EXPECT_EQ(mpq_decode_single(crypt_table(), mpq_encrypt(crypt_table(), text, key), 0x20, 500,
                              kMpqFlagSingleUnit | kMpqFlagEncrypted | kMpqFlagFixKey, "file.txt"),
            text);
}

// A compressed single-unit block is raw only when stored at exactly its unpacked size (what a
// writer does when compressing did not help); longer or shorter, it is a method byte and a
// stream.
TEST(MpqDecodeSingle, StoredLengthDecidesRawOrInflated) {
  const Bytes abc = test::bytes_of("abc");
  const Bytes abc_packed = zlib_sector(abc);
  ASSERT_GT(abc_packed.size(), abc.size());  // compressing "abc" makes it longer
  const Bytes text = text_bytes(500);
  const struct {
    const char* label;
    Bytes stored;
    std::uint32_t unpacked;
    std::optional<Bytes> expected;
  } cases[] = {
      {"equal is raw", test::bytes_of("xyz"), 3, test::bytes_of("xyz")},
      {"equal is raw even when it starts like a stream", Bytes(abc_packed.begin(), abc_packed.begin() + 3), 3,
       Bytes(abc_packed.begin(), abc_packed.begin() + 3)},
      {"longer is inflated", abc_packed, 3, abc},
      {"longer and no stream", test::bytes_of("abcd"), 3, std::nullopt},
      {"longer, inflating to more than the size", zlib_sector(test::bytes_of("abcd")), 3, std::nullopt},
      {"shorter is inflated", zlib_sector(text), 500, text},
      {"shorter and no stream", text_bytes(499), 500, std::nullopt},
  };
  const std::uint32_t flags = kMpqFlagCompress | kMpqFlagSingleUnit;
  for (const auto& k : cases)
    EXPECT_EQ(mpq_decode_single(crypt_table(), k.stored, 0, k.unpacked, flags, "x"), k.expected) << k.label;

  // The same through an archive, where the stored length is the block's packed size.
  Crafted c;
  const auto p = c.add_data(abc_packed);
  c.blocks.push_back({p, static_cast<std::uint32_t>(abc_packed.size()), 3, flags});
  c.insert("abc.txt", 0);
  test::TempDir dir;
  auto a = open_bytes(dir, c.build());
  ASSERT_TRUE(a) << a.error();
  EXPECT_EQ(mpq_read_file(*a, "abc.txt"), abc);
}

// ---------------------------------------------------------------------------------------

TEST(MpqReadAt, ExactLengthOrError) {
  test::TempDir dir;
  test::write_file(dir / "f", "0123456789");
  UniqueFd file(::open((dir / "f").c_str(), O_RDONLY | O_CLOEXEC));
  ASSERT_GE(file.get(), 0);
  // Positioned reads: the file position is where it was, whatever was read where.
  ASSERT_EQ(::lseek(file.get(), 5, SEEK_SET), 5);
  EXPECT_EQ(read_at(file, 3, 4), test::bytes_of("3456"));
  EXPECT_EQ(read_at(file, 0, 10), test::bytes_of("0123456789"));
  EXPECT_EQ(read_at(file, 7, 0), Bytes{});
  EXPECT_EQ(read_at(file, 100, 0), Bytes{});  // also past the end of the file
  EXPECT_EQ(::lseek(file.get(), 0, SEEK_CUR), 5);
  EXPECT_FALSE(read_at(file, 8, 3));
  EXPECT_FALSE(read_at(file, 100, 1));
  EXPECT_EQ(::lseek(file.get(), 0, SEEK_CUR), 5);
  UniqueFd closed;
  EXPECT_FALSE(read_at(closed, 0, 1));
}

// A header may claim tables of gigabytes on a file that holds little (a sparse file reads
// as zeros): each table costs one allocation of its size, decrypted where it lies, and a
// length beyond the end of the file costs nothing at all.
TEST(MpqOpen, TablesCostOneAllocationOfTheirSize) {
  constexpr std::uint32_t kEntries = 1u << 20;  // 16 MiB a table
  Bytes header(32, 0);
  store_le32(header, 0, kMpqMagic);
  store_le32(header, 0x10, 16u << 20);
  store_le32(header, 0x14, 32u << 20);
  store_le32(header, 0x18, kEntries);
  store_le32(header, 0x1C, kEntries);
  test::TempDir dir;
  test::write_file(dir / "sparse.mpq", header);
  ASSERT_EQ(::truncate((dir / "sparse.mpq").c_str(), 48 << 20), 0);
  {
    const test::AllocationPeak peak;
    const auto archive = mpq_open(dir / "sparse.mpq");
    ASSERT_TRUE(archive) << archive.error();
    EXPECT_LE(peak.bytes_above_start(), 2 * kEntries * 16 + (64 << 10));
    EXPECT_EQ(archive->hash_table.size(), kEntries * 16u);
    EXPECT_EQ(archive->block_table.size(), kEntries * 16u);
    // The zeros decrypt as the tables' key stream would have it.
    EXPECT_EQ(archive->hash_table, mpq_decrypt(crypt_table(), Bytes(kEntries * 16), mpq_hash_table_key(crypt_table())));
  }
  UniqueFd file(::open((dir / "sparse.mpq").c_str(), O_RDONLY | O_CLOEXEC));
  const test::AllocationPeak peak;
  EXPECT_FALSE(read_at(file, 1 << 20, 1ull << 40));
  EXPECT_FALSE(read_at(file, 48 << 20, 1));
  EXPECT_LT(peak.bytes_above_start(), 64u << 10);
}

// ---------------------------------------------------------------------------------------
// Damaged archives never crash the reader; they open or fail with one of its own texts.

TEST(MpqRobustness, TruncatedAndBitFlippedArchives) {
  test::TempDir dir;
  const auto path = dir / "base.mpq";
  std::mt19937 rng(20240601);
  const std::vector<StormFile> files = {
      {"text.txt", text_bytes(3000), test::kStormCompress},
      {"enc.txt", text_bytes(2000), test::kStormCompress | test::kStormEncrypted | test::kStormFixKey},
      {"crc.txt", text_bytes(1500), test::kStormCompress | test::kStormSectorCrc},
      {"single.txt", text_bytes(900), test::kStormCompress | test::kStormSingleUnit},
      {"plain.bin", random_bytes(rng, 1300), test::kStormEncrypted},
      {"one.txt", test::bytes_of("1"), test::kStormCompress | test::kStormSingleUnit},
  };
  test::StormArchiveOptions options;
  options.sector_size = 512;
  options.max_files = 16;
  test::write_storm_archive(path, files, options);
  const Bytes base = test::read_bytes(path);
  {
    auto a = mpq_open(path);
    ASSERT_TRUE(a) << a.error();
    for (const auto& f : files) EXPECT_EQ(mpq_read_file(*a, f.name), f.data) << f.name;
  }
  const std::set<std::string> known = {"not an MPQ file", "short MPQ header", "short MPQ header v1",
                                       "hash/block table out of bounds"};
  const auto mutated = dir / "mutated.mpq";
  int opened = 0;
  for (int round = 0; round < 1500; ++round) {
    Bytes bytes = base;
    switch (round % 3) {
      case 0:
        bytes.resize(rng() % bytes.size());
        break;
      case 1:
        for (int flips = 1 + static_cast<int>(rng() % 8); flips > 0; --flips)
          bytes[rng() % bytes.size()] ^= static_cast<std::uint8_t>(1u << (rng() % 8));
        break;
      default: {
        // Rewrite a whole word of the header or the tables near the end.
        const bool header = rng() % 2 == 0;
        const std::size_t at = header ? (rng() % 11) * 4 : bytes.size() - 4 - (rng() % (bytes.size() / 8)) / 4 * 4;
        store_le32(bytes, at, static_cast<std::uint32_t>(rng()));
        break;
      }
    }
    test::write_file(mutated, bytes);
    auto a = mpq_open(mutated);
    if (!a) {
      EXPECT_TRUE(known.contains(a.error())) << a.error();
      continue;
    }
    ++opened;
    for (const auto& f : files) (void)mpq_read_file(*a, f.name);
    (void)mpq_read_file(*a, "(listfile)");
  }
  EXPECT_GT(opened, 100);  // most mutations must reach the decoders, not just the header checks
}

}  // namespace
}  // namespace gf
