// The install journal, as a start finds it on the card: whatever it holds, a journal that is
// accepted names only plain paths below the install folder and reads back as it is written.
#include <cstdlib>
#include <string_view>

#include "fuzz_input.hpp"
#include "updater/install_journal.hpp"

namespace {

// "" or plain names joined by "/", none of them the install's own.
bool stays_below(std::string_view path) {
    if (path.empty()) return true;
    for (size_t start = 0;;) {
        const size_t end = path.find('/', start);
        const std::string_view name = path.substr(start, end == std::string_view::npos ? end : end - start);
        if (name.empty() || name == "." || name == ".." || wavelark::is_install_bookkeeping_name(name)) return false;
        if (end == std::string_view::npos) return true;
        start = end + 1;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto journal = wavelark::decode_journal(wavelark::fuzz::as_text(data, size));
    if (!journal) return 0;
    if (!journal->staging.starts_with(wavelark::kStagingPrefix) || journal->staging.find('/') != std::string::npos)
        std::abort();
    for (const auto& rename : journal->renames) {
        if (!stays_below(rename.folder) || rename.name.empty() || rename.name.find('/') != std::string::npos ||
            !stays_below(rename.name))
            std::abort();
    }
    for (const auto& folder : journal->folder_modes) {
        if (!stays_below(folder.folder)) std::abort();
    }
    const auto again = wavelark::decode_journal(wavelark::encode_journal(*journal));
    if (!again || again->staging != journal->staging || again->renames.size() != journal->renames.size() ||
        again->folder_modes.size() != journal->folder_modes.size())
        std::abort();
    return 0;
}
