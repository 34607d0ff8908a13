// ZIP archives as downloaded updates: the directory, then every entry read to its end.
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>

#include "fuzz_input.hpp"
#include "platform/os/files.hpp"
#include "platform/formats/zip_reader.hpp"

namespace {

// Entries read past this many bytes in total are left: a tiny archive may inflate to gigabytes.
constexpr size_t kReadBudget = 8u << 20;

// The reader takes a path; memory-backed /dev/shm keeps each run from waiting on the disk.
const std::string& archive_path() {
    static const std::string path = std::string(::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") +
                                    "/wavelark-fuzz-zip-" + std::to_string(::getpid()) + ".zip";
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::FILE* file = std::fopen(archive_path().c_str(), "wb");
    if (file == nullptr) return 0;
    const bool written = std::fwrite(data, 1, size, file) == size;
    std::fclose(file);
    if (!written) return 0;

    auto reader = wavelark::ZipReader::open(archive_path());
    if (!reader) return 0;
    std::array<char, 16384> buffer;
    size_t budget = kReadBudget;
    for (size_t i = 0; i < reader->entries().size(); ++i) {
        (void)reader->entries()[i].unix_mode();
        auto stream = reader->open_entry(i);
        if (!stream) continue;
        while (budget > 0) {
            auto got = stream->read(buffer);
            if (!got || *got == 0) break;
            budget -= std::min(budget, *got);
        }
    }
    return 0;
}
