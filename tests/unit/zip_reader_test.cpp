/*
 * Exercises ZipReader on archives built in memory by the test support builder and written into a
 * temporary folder. ZipReader::open reads the entry list in the archive's directory order, and
 * open_entry then gives a stream per entry that read drains until it returns zero. The tests cover
 * stored and deflated data, checksum and length checks that surface as read errors, entries
 * refused by open_entry, and failures of open split into Io and BadData kinds. They also check how
 * unix_mode derives a mode from the creator host and the external attributes.
 */
#include "platform/formats/zip_reader.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/temp_dir.hpp"
#include "support/updater_zip_builder.hpp"

namespace wavelark {
namespace {

using test::ZipTestEntry;

// Collects a whole entry through a buffer of chunk bytes. A zero-byte read marks the end, and any
// error is returned at once, so a failure found on the last read still fails the entire entry.
Result<std::string> read_entry(ZipReader& reader, size_t index, size_t chunk = 4096) {
    auto stream = reader.open_entry(index);
    if (!stream) return std::unexpected(stream.error());
    std::string data;
    std::vector<char> buffer(chunk);
    for (;;) {
        auto got = stream->read(buffer);
        if (!got) return std::unexpected(got.error());
        if (*got == 0) return data;
        data.append(buffer.data(), *got);
    }
}

class ZipReaderTest : public ::testing::Test {
protected:
    // Every call writes to the same file name, so each archive replaces the one before it in the
    // fixture's folder.
    std::string write_archive(const std::string& bytes) {
        std::string path = dir_ / "archive.zip";
        test::write_binary_file(path, bytes);
        return path;
    }
    test::TempDir dir_;
};

TEST_F(ZipReaderTest, ReadsStoredAndDeflatedEntriesInDirectoryOrder) {
    // 300000 bytes, much more than one read, with the 777-byte reads below landing at uneven
    // offsets in the data.
    std::string big = test::incompressible_bytes(200000) + std::string(100000, 'a');
    ZipTestEntry stored = ZipTestEntry::file("stored.txt", "plain bytes");
    // Files from ZipTestEntry::file default to method 8, deflate, as the check on entries[2]
    // confirms, so this entry is switched to stored.
    stored.method = 0;
    std::string name_with_nul("x\0y", 3);
    auto archive = test::build_zip({ZipTestEntry::folder("bin/"), stored, ZipTestEntry::file("bin/big", big, 0100755),
                                    ZipTestEntry::file("empty", ""), ZipTestEntry::file(name_with_nul, "n")});
    auto reader = ZipReader::open(write_archive(archive));
    ASSERT_TRUE(reader) << reader.error().message;
    const auto& entries = reader->entries();
    ASSERT_EQ(entries.size(), 5u);
    EXPECT_EQ(entries[0].name, "bin/");
    EXPECT_TRUE(entries[0].is_folder());
    EXPECT_EQ(entries[1].method, 0);
    EXPECT_EQ(entries[2].method, 8);
    EXPECT_EQ(entries[2].uncompressed_size, big.size());
    EXPECT_EQ(entries[4].name, name_with_nul);

    // A folder entry opens and reads as empty.
    EXPECT_EQ(read_entry(*reader, 0).value(), "");
    EXPECT_EQ(read_entry(*reader, 1).value(), "plain bytes");
    EXPECT_EQ(read_entry(*reader, 2, 777).value(), big);  // odd chunk size on purpose
    EXPECT_EQ(read_entry(*reader, 3).value(), "");
    // Entries can be read again and out of order.
    EXPECT_EQ(read_entry(*reader, 1).value(), "plain bytes");
    EXPECT_EQ(read_entry(*reader, 4).value(), "n");
}

TEST_F(ZipReaderTest, ChecksumMismatchIsAReadError) {
    // Both methods use 70000 bytes, more than one 4096-byte read, and the mismatch is reported by
    // read rather than by open_entry.
    for (uint16_t method : {uint16_t{0}, uint16_t{8}}) {
        ZipTestEntry bad = ZipTestEntry::file("bad", std::string(70000, 'z'));
        bad.method = method;
        bad.wrong_crc = true;
        auto reader = ZipReader::open(write_archive(test::build_zip({bad})));
        ASSERT_TRUE(reader);
        auto data = read_entry(*reader, 0);
        ASSERT_FALSE(data) << "method " << method;
        EXPECT_EQ(data.error().message, "CRC-32 mismatch");
    }
}

TEST_F(ZipReaderTest, RefusesEncryptedUnsupportedAndDamagedEntries) {
    ZipTestEntry encrypted = ZipTestEntry::file("secret", "xxxxxxxxxxxxxxxx");
    encrypted.encrypted = true;
    ZipTestEntry bzip2 = ZipTestEntry::file("bz", "data");
    bzip2.method = 12;
    ZipTestEntry broken = ZipTestEntry::file("broken", "data");
    broken.broken_local_header = true;
    // The three refused entries sit before a good one to show that a refusal affects only its own
    // entry.
    auto reader = ZipReader::open(write_archive(test::build_zip({encrypted, bzip2, broken, ZipTestEntry::file("ok", "fine")})));
    ASSERT_TRUE(reader);
    auto e0 = reader->open_entry(0);
    ASSERT_FALSE(e0);
    EXPECT_EQ(e0.error().message, "encrypted entries are not supported");
    auto e1 = reader->open_entry(1);
    ASSERT_FALSE(e1);
    EXPECT_EQ(e1.error().message, "unsupported compression method 12");
    auto e2 = reader->open_entry(2);
    ASSERT_FALSE(e2);
    EXPECT_EQ(e2.error().message, "missing or damaged local header");
    EXPECT_EQ(read_entry(*reader, 3).value(), "fine");
    // Index 4 equals the entry count, so it is out of range and open_entry fails.
    EXPECT_FALSE(reader->open_entry(4));
}

TEST_F(ZipReaderTest, DataShorterThanRecordedIsAReadError) {
    // The sizes in the headers cover the cut data, but the uncompressed size promises more.
    for (uint16_t method : {uint16_t{0}, uint16_t{8}}) {
        ZipTestEntry cut = ZipTestEntry::file("cut", test::incompressible_bytes(5000));
        cut.method = method;
        cut.cut_payload = 1000;
        auto reader = ZipReader::open(write_archive(test::build_zip({cut})));
        ASSERT_TRUE(reader);
        auto data = read_entry(*reader, 0);
        EXPECT_FALSE(data) << "method " << method;
    }
}

TEST_F(ZipReaderTest, OpenFailuresAreSeparated) {
    // The system error text is passed through as the message, with kind Io.
    auto missing = ZipReader::open(dir_ / "missing.zip");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind, ErrorKind::Io);
    EXPECT_EQ(missing.error().message, "No such file or directory");

    auto folder = ZipReader::open(dir_.path());
    ASSERT_FALSE(folder);

    const std::string valid = test::build_zip({ZipTestEntry::file("a", "abc"), ZipTestEntry::file("b", "def")});
    // Plain text, an empty file, an archive missing its last 10 bytes and half an archive are each
    // refused as BadData with a non-empty message.
    for (const std::string& bytes :
         {std::string("not a zip archive at all"), std::string(), valid.substr(0, valid.size() - 10),
          valid.substr(0, valid.size() / 2)}) {
        auto reader = ZipReader::open(write_archive(bytes));
        ASSERT_FALSE(reader) << bytes.size();
        EXPECT_EQ(reader.error().kind, ErrorKind::BadData);
        EXPECT_FALSE(reader.error().message.empty());
    }
}

// For a Unix host, the mode is the high 16 bits of the attributes, so DOS bits alone give 0 and
// all-zero attributes give std::nullopt. For MS-DOS, bit 0x10 gives 040775 and other non-zero
// values give 0100664, and the read-only bit 0x01 masks the result with 0555. An NTFS host gives
// std::nullopt.
TEST(ZipEntryInfoTest, UnixModeFromUnixOrMsDosAttributes) {
    struct Case {
        uint16_t host;
        uint32_t attributes;
        std::optional<uint32_t> mode;
    };
    const std::vector<Case> cases = {
        {test::kZipHostUnix, 0100755u << 16, 0100755u},
        {test::kZipHostUnix, (040700u << 16) | 0x10, 040700u},
        {test::kZipHostUnix, 0x20, 0u},  // Unix-made with only DOS bits: an empty mode
        {test::kZipHostUnix, 0, std::nullopt},
        {test::kZipHostMsDos, 0x20, 0100664u},
        {test::kZipHostMsDos, 0x10, 040775u},
        {test::kZipHostMsDos, 0x21, 0100664u & 0555u},
        {test::kZipHostMsDos, 0x11, 040775u & 0555u},
        {test::kZipHostMsDos, 0, std::nullopt},
        {test::kZipHostNtfs, 0x20, std::nullopt},
    };
    for (const auto& c : cases) {
        ZipEntryInfo info;
        // The host goes in the high byte of made_by, and the low byte holds the format version
        // number.
        info.made_by = static_cast<uint16_t>((c.host << 8) | 20);
        info.external_attributes = c.attributes;
        EXPECT_EQ(info.unix_mode(), c.mode) << "host " << c.host << " attributes " << c.attributes;
    }
}

}  // namespace
}  // namespace wavelark
