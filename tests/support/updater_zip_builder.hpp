#pragma once
// Builds ZIP archives in memory for the updater and ZIP reader tests: stored or deflated entries,
// chosen host system and attributes, and deliberate damage (wrong CRC, encrypted flag, broken
// local header).
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace wavelark::test {

inline constexpr uint16_t kZipHostMsDos = 0;
inline constexpr uint16_t kZipHostUnix = 3;
inline constexpr uint16_t kZipHostNtfs = 10;

struct ZipTestEntry {
    std::string name;
    std::string data;
    uint16_t method = 8;  // 0 stored, 8 deflated, anything else written as stored bytes
    uint16_t host = kZipHostUnix;
    uint32_t external_attributes = 0;
    bool encrypted = false;
    bool wrong_crc = false;
    bool broken_local_header = false;
    size_t cut_payload = 0;  // bytes dropped from the end of the stored or compressed data
    // The size the headers record when it is not the data's own; the CRC-32 then covers only the
    // recorded bytes, so an entry whose data runs on past its size passes every other check.
    std::optional<uint32_t> recorded_size;
    // Compressed data made elsewhere (for data too large to hold), with its CRC-32; `data` is then
    // not used.
    std::optional<std::string> deflated;
    uint32_t deflated_crc = 0;

    static ZipTestEntry file(std::string name, std::string data, uint32_t unix_mode = 0100644) {
        ZipTestEntry e;
        e.name = std::move(name);
        e.data = std::move(data);
        e.external_attributes = unix_mode << 16;
        return e;
    }
    static ZipTestEntry folder(std::string name, uint32_t unix_mode = 040755) {
        ZipTestEntry e;
        e.name = std::move(name);
        e.method = 0;
        e.external_attributes = (unix_mode << 16) | 0x10;
        return e;
    }
};

inline std::string raw_deflate(const std::string& data) {
    z_stream zs{};
    if (deflateInit2(&zs, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2");
    std::string out(deflateBound(&zs, static_cast<uLong>(data.size())), '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    zs.avail_in = static_cast<uInt>(data.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = static_cast<uInt>(out.size());
    if (deflate(&zs, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("deflate");
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return out;
}

inline void put16(std::string& s, uint32_t v) {
    s += static_cast<char>(v & 0xff);
    s += static_cast<char>((v >> 8) & 0xff);
}
inline void put32(std::string& s, uint32_t v) {
    put16(s, v & 0xffff);
    put16(s, v >> 16);
}

inline std::string build_zip(const std::vector<ZipTestEntry>& entries) {
    std::string out, directory;
    for (const auto& e : entries) {
        const uint32_t size = e.recorded_size.value_or(static_cast<uint32_t>(e.data.size()));
        uint32_t crc = e.deflated ? e.deflated_crc
                                  : static_cast<uint32_t>(crc32(0L, reinterpret_cast<const Bytef*>(e.data.data()),
                                                                static_cast<uInt>(std::min<size_t>(size, e.data.size()))));
        if (e.wrong_crc) crc ^= 0x5a5a5a5au;
        std::string payload = e.deflated ? *e.deflated : e.method == 8 ? raw_deflate(e.data) : e.data;
        payload.resize(payload.size() - std::min(e.cut_payload, payload.size()));
        uint16_t flags = e.encrypted ? 1 : 0;
        uint32_t offset = static_cast<uint32_t>(out.size());

        put32(out, e.broken_local_header ? 0x12345678u : 0x04034b50u);
        put16(out, 20);
        put16(out, flags);
        put16(out, e.method);
        put16(out, 0);       // time
        put16(out, 0x5821);  // date
        put32(out, crc);
        put32(out, static_cast<uint32_t>(payload.size()));
        put32(out, size);
        put16(out, static_cast<uint32_t>(e.name.size()));
        put16(out, 0);
        out += e.name;
        out += payload;

        put32(directory, 0x02014b50u);
        put16(directory, (static_cast<uint32_t>(e.host) << 8) | 20u);
        put16(directory, 20);
        put16(directory, flags);
        put16(directory, e.method);
        put16(directory, 0);
        put16(directory, 0x5821);
        put32(directory, crc);
        put32(directory, static_cast<uint32_t>(payload.size()));
        put32(directory, size);
        put16(directory, static_cast<uint32_t>(e.name.size()));
        put16(directory, 0);  // extra
        put16(directory, 0);  // comment
        put16(directory, 0);  // disk
        put16(directory, 0);  // internal attributes
        put32(directory, e.external_attributes);
        put32(directory, offset);
        directory += e.name;
    }
    uint32_t directory_offset = static_cast<uint32_t>(out.size());
    out += directory;
    put32(out, 0x06054b50u);
    put16(out, 0);
    put16(out, 0);
    put16(out, static_cast<uint32_t>(entries.size()));
    put16(out, static_cast<uint32_t>(entries.size()));
    put32(out, static_cast<uint32_t>(directory.size()));
    put32(out, directory_offset);
    put16(out, 0);
    return out;
}

// Bytes that deflate does not shrink, so that archive sizes can be planned.
inline std::string incompressible_bytes(size_t size, uint32_t seed = 12345) {
    std::string s(size, '\0');
    uint32_t x = seed;
    for (auto& c : s) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = static_cast<char>(x & 0xff);
    }
    return s;
}

// An archive of exactly `total` bytes: the entries plus a stored filler entry sized to fit.
inline std::string build_zip_of_size(std::vector<ZipTestEntry> entries, size_t total) {
    ZipTestEntry filler = ZipTestEntry::file("filler.bin", "");
    filler.method = 0;
    entries.push_back(filler);
    size_t overhead = build_zip(entries).size();
    if (overhead > total) throw std::runtime_error("archive larger than requested");
    entries.back().data = incompressible_bytes(total - overhead);
    return build_zip(entries);
}

inline void write_binary_file(const std::string& path, const std::string& data) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(data.data(), static_cast<std::streamsize>(data.size()));
    if (!file) throw std::runtime_error("cannot write " + path);
}

}  // namespace wavelark::test
