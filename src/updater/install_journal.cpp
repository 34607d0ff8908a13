#include "updater/install_journal.hpp"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <map>
#include <set>

#include "platform/os/files.hpp"
#include "platform/os/unique_fd.hpp"

namespace wavelark {
namespace {

// Each field ends with a NUL, which no path holds: any name, a line break included, stands as it is.
constexpr std::string_view kMagic = "wavelark install journal 1";
constexpr std::string_view kRenameRecord = "rename";
constexpr std::string_view kModeRecord = "mode";
constexpr std::string_view kEndRecord = "end";  // followed by the number of records before it
constexpr unsigned kMaxMode = 07777;

// Eight random hex digits; a clash with an existing name only means another try.
std::string random_suffix() {
    uint32_t value = 0;
    if (::getrandom(&value, sizeof value, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof value))
        value = static_cast<uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    char text[9];
    std::snprintf(text, sizeof text, "%08x", value);
    return text;
}

std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    for (size_t start = 0;;) {
        const size_t end = text.find(separator, start);
        if (end == std::string_view::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
}

bool is_plain_name(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos;
}

// "" or plain names joined by "/": a path that stays below the install folder as it is written.
bool is_folder_below(std::string_view folder) {
    if (folder.empty()) return true;
    for (auto component : split(folder, '/'))
        if (!is_plain_name(component)) return false;
    return true;
}

bool is_staging_name(std::string_view name) {
    return is_plain_name(name) && name.size() > kStagingPrefix.size() && name.starts_with(kStagingPrefix);
}

std::optional<unsigned> parse_mode(std::string_view text) {
    unsigned mode = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), mode, 8);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || mode > kMaxMode) return std::nullopt;
    return mode;
}

std::string join(const std::string& folder, const std::string& name) { return folder.empty() ? name : folder + "/" + name; }

// What a path of the journal leads to.
enum class Reach { Found, Missing, Refused, Failed };

struct Opened {
    UniqueFd fd;
    Reach reach = Reach::Failed;
    int error = 0;
};

Reach reach_of(int error) {
    if (error == ENOENT) return Reach::Missing;
    // O_NOFOLLOW on a link gives ELOOP; a file on the way gives ENOTDIR.
    if (error == ELOOP || error == ENOTDIR) return Reach::Refused;
    return Reach::Failed;
}

// Opens the folder `relative` below `at` one component at a time, never following a link.
Opened open_folder_below(int at, std::string_view relative) {
    UniqueFd current(::fcntl(at, F_DUPFD_CLOEXEC, 0));
    if (!current.valid()) return {UniqueFd(), Reach::Failed, errno};
    if (relative.empty()) return {std::move(current), Reach::Found, 0};
    for (auto component : split(relative, '/')) {
        const int fd = ::openat(current.get(), std::string(component).c_str(),
                                O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            const int error = errno;
            return {UniqueFd(), reach_of(error), error};
        }
        current = UniqueFd(fd);
    }
    return {std::move(current), Reach::Found, 0};
}

// The folders a journal names, each opened once.
class JournalFolders {
public:
    explicit JournalFolders(int root_fd) : root_fd_(root_fd) {}

    const Opened& folder(const std::string& relative) {
        auto it = folders_.find(relative);
        if (it == folders_.end()) it = folders_.emplace(relative, open_folder_below(root_fd_, relative)).first;
        return it->second;
    }
    const Opened& staging(const StagedRename& rename) {
        const std::string key = join(rename.folder, rename.staging);
        auto it = stagings_.find(key);
        if (it != stagings_.end()) return it->second;
        const Opened& parent = folder(rename.folder);
        Opened opened = parent.reach == Reach::Found ? open_folder_below(parent.fd.get(), rename.staging)
                                                     : Opened{UniqueFd(), parent.reach, parent.error};
        return stagings_.emplace(key, std::move(opened)).first->second;
    }

    // Every folder that was found, staging folders included.
    std::vector<int> found() const {
        std::vector<int> fds;
        for (const auto* places : {&folders_, &stagings_})
            for (const auto& [path, opened] : *places)
                if (opened.reach == Reach::Found) fds.push_back(opened.fd.get());
        return fds;
    }

private:
    int root_fd_;
    std::map<std::string, Opened> folders_;
    std::map<std::string, Opened> stagings_;
};

Error refused(const std::string& what) { return Error{ErrorKind::BadData, what + ": " + errno_text(ELOOP)}; }

}  // namespace

Result<StagingEntry> create_staging_entry(const std::function<int(const std::string& name)>& create) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = std::string(kStagingPrefix) + random_suffix();
        const int created = create(name);
        if (created >= 0) return StagingEntry{std::move(name), created};
        if (errno != EEXIST) return fail(ErrorKind::Io, errno_text(errno));
    }
    return fail(ErrorKind::Io, errno_text(EEXIST));
}

std::string encode_journal(const InstallJournal& journal) {
    std::string text;
    const auto field = [&](std::string_view value) {
        text += value;
        text += '\0';
    };
    field(kMagic);
    for (const auto& rename : journal.renames) {
        field(kRenameRecord);
        field(rename.folder);
        field(rename.staging);
        field(rename.name);
    }
    for (const auto& folder : journal.folder_modes) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%o", folder.mode & kMaxMode);
        field(kModeRecord);
        field(folder.folder);
        field(mode);
    }
    field(kEndRecord);
    field(std::to_string(journal.renames.size() + journal.folder_modes.size()));
    return text;
}

std::optional<InstallJournal> decode_journal(std::string_view text) {
    // A whole journal ends with the NUL of its last field.
    if (text.empty() || text.back() != '\0') return std::nullopt;
    const auto fields = split(text.substr(0, text.size() - 1), '\0');
    if (fields.front() != kMagic) return std::nullopt;
    InstallJournal journal;
    size_t at = 1;
    const auto left = [&] { return fields.size() - at; };
    while (left() > 0) {
        const std::string_view kind = fields[at];
        if (kind == kRenameRecord && left() >= 4) {
            StagedRename rename{std::string(fields[at + 1]), std::string(fields[at + 2]), std::string(fields[at + 3])};
            if (!is_folder_below(rename.folder) || !is_staging_name(rename.staging) || !is_plain_name(rename.name))
                return std::nullopt;
            journal.renames.push_back(std::move(rename));
            at += 4;
        } else if (kind == kModeRecord && left() >= 3) {
            const auto mode = parse_mode(fields[at + 2]);
            if (!is_folder_below(fields[at + 1]) || !mode) return std::nullopt;
            journal.folder_modes.push_back({std::string(fields[at + 1]), *mode});
            at += 3;
        } else if (kind == kEndRecord && left() == 2) {
            const bool counted = fields[at + 1] == std::to_string(journal.renames.size() + journal.folder_modes.size());
            return counted ? std::optional(std::move(journal)) : std::nullopt;
        } else {
            return std::nullopt;
        }
    }
    return std::nullopt;  // no end record: cut short
}

Result<> write_journal(const std::string& install_dir, const InstallJournal& journal) {
    const UniqueFd root(::open(install_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!root.valid()) return fail(ErrorKind::Io, errno_text(errno));
    auto temp = create_staging_entry([&](const std::string& name) {
        return ::openat(root.get(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    });
    if (!temp) return std::unexpected(temp.error());
    UniqueFd file(temp->created);
    Result<> written = write_fd_all(file.get(), encode_journal(journal));
    if (written && ::fsync(file.get()) != 0) written = fail(ErrorKind::Io, errno_text(errno));
    file.reset();
    if (written && ::renameat(root.get(), temp->name.c_str(), root.get(), kJournalName) != 0)
        written = fail(ErrorKind::Io, errno_text(errno));
    if (!written) {
        ::unlinkat(root.get(), temp->name.c_str(), 0);
        return written;
    }
    return sync_folder(root.get());
}

Result<size_t> apply_journal(const std::string& install_dir, const InstallJournal& journal,
                             const InstallStepWatcher& watcher) {
    const UniqueFd root(::open(install_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!root.valid()) return fail(ErrorKind::Io, install_dir + ": " + errno_text(errno));
    JournalFolders folders(root.get());

    // Every entry is reached before the first rename, so that a journal leading out of the folder
    // changes nothing at all.
    std::vector<const StagedRename*> staged;
    for (const auto& rename : journal.renames) {
        const std::string where = install_dir + "/" + join(rename.folder, join(rename.staging, rename.name));
        const Opened& staging = folders.staging(rename);
        if (staging.reach == Reach::Refused) return std::unexpected(refused(where));
        if (staging.reach == Reach::Failed) return fail(ErrorKind::Io, where + ": " + errno_text(staging.error));
        if (staging.reach == Reach::Missing) continue;  // emptied and removed after its renames
        struct stat st {};
        if (::fstatat(staging.fd.get(), rename.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT) continue;  // renamed before
            return fail(ErrorKind::Io, where + ": " + errno_text(errno));
        }
        if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) return std::unexpected(refused(where));
        staged.push_back(&rename);
    }

    std::optional<Error> failed;
    size_t renamed = 0;
    for (const StagedRename* rename : staged) {
        const int from = folders.staging(*rename).fd.get();
        const int to = folders.folder(rename->folder).fd.get();
        if (::renameat(from, rename->name.c_str(), to, rename->name.c_str()) != 0) {
            if (!failed)
                failed = Error{ErrorKind::Io, install_dir + "/" + join(rename->folder, rename->name) + ": " + errno_text(errno)};
            continue;
        }
        ++renamed;
        if (watcher) watcher(InstallStep::FileRenamed);
    }
    // Folder modes last: a folder made read-only would refuse the entries renamed into it.
    for (const auto& folder : journal.folder_modes) {
        const Opened& opened = folders.folder(folder.folder);
        if (opened.reach == Reach::Found) (void)::fchmod(opened.fd.get(), static_cast<mode_t>(folder.mode));
    }
    for (const int fd : folders.found()) {
        if (auto synced = sync_folder(fd); !synced && !failed) failed = synced.error();
    }
    if (failed) return std::unexpected(*failed);
    if (watcher) watcher(InstallStep::AllRenamed);

    // A staging folder that stays (something else was put in it) is swept at the next start.
    std::set<std::string> emptied;
    for (const auto& rename : journal.renames) {
        const Opened& folder = folders.folder(rename.folder);
        if (folder.reach == Reach::Found && emptied.insert(join(rename.folder, rename.staging)).second)
            ::unlinkat(folder.fd.get(), rename.staging.c_str(), AT_REMOVEDIR);
    }
    if (::unlinkat(root.get(), kJournalName, 0) != 0 && errno != ENOENT)
        return fail(ErrorKind::Io, install_dir + "/" + kJournalName + ": " + errno_text(errno));
    if (auto synced = sync_folder(root.get()); !synced) return std::unexpected(synced.error());
    return renamed;
}

}  // namespace wavelark
