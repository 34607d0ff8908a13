#include "updater/install_journal.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <functional>
#include <span>

#include "platform/formats/text.hpp"
#include "platform/os/files.hpp"
#include "platform/os/unique_fd.hpp"

namespace wavelark {
namespace {

// Each field ends with a NUL, which no path holds: any name, a line break included, stands as it is.
constexpr std::string_view kMagic = "wavelark install journal 2";
constexpr std::string_view kStagingRecord = "staging";  // once, first
constexpr std::string_view kRenameRecord = "rename";
constexpr std::string_view kModeRecord = "mode";
constexpr std::string_view kEndRecord = "end";  // followed by the number of records before it
constexpr unsigned kMaxMode = 07777;

bool is_plain_name(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos;
}

bool is_install_name(std::string_view name) { return is_plain_name(name) && !is_install_bookkeeping_name(name); }

// "" or names of the install joined by "/": a path that stays below the install folder as it is
// written.
bool is_folder_below(std::string_view folder) {
    if (folder.empty()) return true;
    for (auto component : split_text(folder, '/'))
        if (!is_install_name(component)) return false;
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
    for (auto component : split_text(relative, '/')) {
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

Error refused(const std::string& what) { return Error{ErrorKind::BadData, what + ": " + errno_text(ELOOP)}; }

// A folder the renames need: one reached through a link or a file is refused (BadData), one that
// cannot be opened fails (Io).
Result<> check_reached(const Opened& opened, const std::string& what) {
    if (opened.reach == Reach::Found) return {};
    if (opened.reach == Reach::Refused) return std::unexpected(refused(what));
    return fail(ErrorKind::Io, what + ": " + errno_text(opened.error));
}

using Renames = std::vector<const StagedRename*>;
using FolderRun = std::span<const StagedRename* const>;

// Calls `handle` with each run of consecutive renames into one folder, so that the folder and its
// staged counterpart are opened once per run and closed after it; stops at the first error.
template <class Handle>
Result<> for_each_folder_run(const Renames& renames, Handle&& handle) {
    for (size_t start = 0; start < renames.size();) {
        size_t end = start + 1;
        while (end < renames.size() && renames[end]->folder == renames[start]->folder) ++end;
        if (auto handled = handle(renames[start]->folder, std::span(renames).subspan(start, end - start)); !handled)
            return handled;
        start = end;
    }
    return {};
}

// The entries the journal names that are still staged. Every one, and the folder it goes to, is
// reached before anything is renamed, so that a journal leading out of the folder changes nothing.
Result<Renames> still_staged(int install_fd, const Opened& staging, const InstallJournal& journal,
                             const std::string& install_dir) {
    Renames staged;
    if (staging.reach == Reach::Missing) return staged;  // removed after the last rename
    if (auto reached = check_reached(staging, join_path(install_dir, journal.staging)); !reached)
        return std::unexpected(reached.error());
    Renames all;
    for (const auto& rename : journal.renames) all.push_back(&rename);
    auto reached = for_each_folder_run(all, [&](const std::string& folder, FolderRun run) -> Result<> {
        const std::string source_path = join_path(join_path(install_dir, journal.staging), folder);
        const Opened source = open_folder_below(staging.fd.get(), folder);
        if (source.reach == Reach::Missing) return {};  // emptied and removed after its renames
        if (auto found = check_reached(source, source_path); !found) return found;
        const size_t before = staged.size();
        for (const StagedRename* rename : run) {
            const std::string where = join_path(source_path, rename->name);
            struct stat st {};
            if (::fstatat(source.fd.get(), rename->name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
                if (errno == ENOENT) continue;  // renamed before
                return fail(ErrorKind::Io, where + ": " + errno_text(errno));
            }
            if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) return std::unexpected(refused(where));
            staged.push_back(rename);
        }
        if (staged.size() == before) return {};
        return check_reached(open_folder_below(install_fd, folder), join_path(install_dir, folder));
    });
    if (!reached) return std::unexpected(reached.error());
    return staged;
}

size_t depth_of(const std::string& folder) {
    return folder.empty() ? 0 : 1 + static_cast<size_t>(std::ranges::count(folder, '/'));
}

// Sets the modes deepest first, so that a folder losing its search permission never hides one
// below it, and syncs each. The install folder's own mode is never changed: a read-only one would
// refuse the removal of the journal (and the program's own files beside the install).
void set_folder_modes(int install_fd, const std::vector<FolderMode>& folder_modes) {
    std::vector<const FolderMode*> modes;
    for (const auto& folder : folder_modes)
        if (!folder.folder.empty()) modes.push_back(&folder);
    std::ranges::stable_sort(modes, std::greater<>(), [](const FolderMode* folder) { return depth_of(folder->folder); });
    for (const FolderMode* folder : modes) {
        const Opened opened = open_folder_below(install_fd, folder->folder);
        if (opened.reach != Reach::Found) continue;
        if (::fchmod(opened.fd.get(), static_cast<mode_t>(folder->mode)) == 0) (void)sync_folder(opened.fd.get());
    }
}

}  // namespace

bool is_install_bookkeeping_name(std::string_view name) {
    return name.starts_with(kStagingPrefix) || name == kJournalName;
}

std::string encode_journal(const InstallJournal& journal) {
    std::string text;
    const auto field = [&](std::string_view value) {
        text += value;
        text += '\0';
    };
    field(kMagic);
    field(kStagingRecord);
    field(journal.staging);
    for (const auto& rename : journal.renames) {
        field(kRenameRecord);
        field(rename.folder);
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
    field(std::to_string(1 + journal.renames.size() + journal.folder_modes.size()));
    return text;
}

std::optional<InstallJournal> decode_journal(std::string_view text) {
    // A whole journal ends with the NUL of its last field.
    if (text.empty() || text.back() != '\0') return std::nullopt;
    const auto fields = split_text(text.substr(0, text.size() - 1), '\0');
    if (fields.size() < 3 || fields[0] != kMagic || fields[1] != kStagingRecord || !is_staging_name(fields[2]))
        return std::nullopt;
    InstallJournal journal;
    journal.staging = fields[2];
    size_t at = 3;
    const auto left = [&] { return fields.size() - at; };
    while (left() > 0) {
        const std::string_view kind = fields[at];
        if (kind == kRenameRecord && left() >= 3) {
            StagedRename rename{std::string(fields[at + 1]), std::string(fields[at + 2])};
            if (!is_folder_below(rename.folder) || !is_install_name(rename.name)) return std::nullopt;
            journal.renames.push_back(std::move(rename));
            at += 3;
        } else if (kind == kModeRecord && left() >= 3) {
            const auto mode = parse_mode(fields[at + 2]);
            if (!is_folder_below(fields[at + 1]) || !mode) return std::nullopt;
            journal.folder_modes.push_back({std::string(fields[at + 1]), *mode});
            at += 3;
        } else if (kind == kEndRecord && left() == 2) {
            const size_t records = 1 + journal.renames.size() + journal.folder_modes.size();
            return fields[at + 1] == std::to_string(records) ? std::optional(std::move(journal)) : std::nullopt;
        } else {
            return std::nullopt;
        }
    }
    return std::nullopt;  // no end record: cut short
}

Result<> write_journal(int install_fd, int staging_fd, const InstallJournal& journal) {
    UniqueFd file(::openat(staging_fd, kJournalName, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!file.valid()) return fail(ErrorKind::Io, errno_text(errno));
    Result<> written = write_fd_all(file.get(), encode_journal(journal));
    if (written && ::fsync(file.get()) != 0) written = fail(ErrorKind::Io, errno_text(errno));
    file.reset();
    if (written && ::renameat(staging_fd, kJournalName, install_fd, kJournalName) != 0)
        written = fail(ErrorKind::Io, errno_text(errno));
    if (!written) {
        ::unlinkat(staging_fd, kJournalName, 0);
        return written;
    }
    auto synced = sync_folder(install_fd);
    if (!synced) {
        // The install gives up and removes its staging: no journal may name it.
        ::unlinkat(install_fd, kJournalName, 0);
        (void)sync_folder(install_fd);
    }
    return synced;
}

Result<size_t> apply_journal(const std::string& install_dir, const InstallJournal& journal,
                             const InstallStepWatcher& watcher) {
    const UniqueFd root(::open(install_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!root.valid()) return fail(ErrorKind::Io, install_dir + ": " + errno_text(errno));
    const Opened staging = open_folder_below(root.get(), journal.staging);
    auto staged = still_staged(root.get(), staging, journal, install_dir);
    if (!staged) return std::unexpected(staged.error());

    std::optional<Error> failed;
    size_t renamed = 0;
    (void)for_each_folder_run(*staged, [&](const std::string& folder, FolderRun run) -> Result<> {
        const Opened source = open_folder_below(staging.fd.get(), folder);
        const Opened target = open_folder_below(root.get(), folder);
        for (const StagedRename* rename : run) {
            const char* name = rename->name.c_str();
            int error = source.reach != Reach::Found ? source.error : target.reach != Reach::Found ? target.error : 0;
            if (error == 0 && ::renameat(source.fd.get(), name, target.fd.get(), name) != 0) error = errno;
            if (error != 0) {
                const std::string where = join_path(join_path(install_dir, folder), rename->name);
                if (!failed) failed = Error{ErrorKind::Io, where + ": " + errno_text(error)};
                continue;
            }
            ++renamed;
            if (watcher) watcher(InstallStep::FileRenamed);
        }
        // Both folders' entries last through a power cut before the journal goes.
        for (const Opened* opened : {&target, &source}) {
            if (opened->reach != Reach::Found) continue;
            if (auto synced = sync_folder(opened->fd.get()); !synced && !failed) failed = synced.error();
        }
        return {};
    });
    if (failed) return std::unexpected(*failed);
    if (watcher) watcher(InstallStep::AllRenamed);

    // Modes last, as a read-only folder would refuse the entries renamed into it; still while the
    // journal is there, so that a cut before they are all set has the next start set them again.
    set_folder_modes(root.get(), journal.folder_modes);
    if (staging.reach == Reach::Found) (void)remove_tree_at(root.get(), journal.staging);
    if (::unlinkat(root.get(), kJournalName, 0) != 0 && errno != ENOENT)
        return fail(ErrorKind::Io, join_path(install_dir, kJournalName) + ": " + errno_text(errno));
    if (auto synced = sync_folder(root.get()); !synced) return std::unexpected(synced.error());
    return renamed;
}

}  // namespace wavelark
