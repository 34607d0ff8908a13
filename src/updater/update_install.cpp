#include "updater/update_install.hpp"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <utility>

#include "platform/os/files.hpp"
#include "platform/os/log.hpp"
#include "platform/os/process.hpp"
#include "platform/os/shell_quote.hpp"
#include "platform/os/tool_runner.hpp"
#include "records/update_info.hpp"
#include "updater/archive_extract.hpp"
#include "updater/catalog.hpp"
#include "updater/curl_command.hpp"

namespace wavelark {
namespace {

// The install folder is a setting; a value with characters the shell would read is quoted so that
// it stays one word (the glob after it still expands).

// curl ends the transfer itself after 120 s; this only guards against a curl that does not.
constexpr std::chrono::seconds kDownloadGuard{150};
// curl writes the archive into the file and prints nothing with -s; the cap only bounds a stray one.
constexpr size_t kMaxDownloadOutput = 1u << 20;

// Runs curl and waits for it; the exit code, -1 when a signal ended it (cancellation or the guard).
Result<int> run_download(const std::string& url, const std::string& output_path, const CancelToken* cancel,
                         ToolRunner& tools) {
    auto curl = tools.run(download_curl_command(url, output_path), RunLimits{kDownloadGuard, cancel, kMaxDownloadOutput});
    if (!curl) return std::unexpected(curl.error());
    return WIFEXITED(curl->status) ? WEXITSTATUS(curl->status) : -1;
}

// The download file of one install, removed with it whatever the outcome: each install has a
// fresh name, so a file left behind would only pile up. It stays locked until it is removed, so
// that another instance of the program, starting meanwhile, leaves it alone.
class DownloadFile {
public:
    explicit DownloadFile(FreshFile file) : file_(std::move(file)) {}
    ~DownloadFile() { ::unlink(file_.path.c_str()); }
    DownloadFile(const DownloadFile&) = delete;
    DownloadFile& operator=(const DownloadFile&) = delete;
    const std::string& path() const { return file_.path; }

private:
    FreshFile file_;
};

}  // namespace

std::string default_update_url(const std::optional<std::string>& url, const Settings& settings) {
    return url ? *url : default_download_url(settings);
}

std::string make_executable_command(const std::string& install_dir) {
    const std::string dir = shell_word(install_dir);
    return "chmod +x " + dir + "/bin/* " + dir + "/launch.sh 2>/dev/null || true";
}

Result<std::string> install_update(const std::string& url, const Settings& settings, const CancelToken* cancel,
                                   ToolRunner& tools, const InstallStepWatcher& watcher) {
    log_line("[Updater] Starting update download from: " + url);
    const std::string& install_dir = settings.install_dir;

    // curl writes into a file made here just now, never through whatever another user may have
    // planted at a fixed name in the shared temporary folder (a link, a FIFO).
    auto fresh = create_fresh_file_like(settings.update_download_file);
    if (!fresh) return fail(ErrorKind::Io, "Không tìm thấy tệp cập nhật: " + fresh.error().message);
    const DownloadFile download(std::move(*fresh));
    const std::string& download_file = download.path();

    auto code = run_download(url, download_file, cancel, tools);
    if (!code) return fail(code.error().kind, "Lỗi kết nối tải cập nhật: " + code.error().message);
    if (*code != 0)
        return fail(ErrorKind::Network, "Tải bản cập nhật thất bại (curl code " + std::to_string(*code) + ")");

    struct stat st {};
    if (::stat(download_file.c_str(), &st) != 0)
        return fail(ErrorKind::Io, "Không tìm thấy tệp cập nhật: " + errno_text(errno));
    if (st.st_size < kMinUpdateArchiveBytes) return fail(ErrorKind::BadData, "Tệp cập nhật bị lỗi hoặc dung lượng quá nhỏ.");

    log_line("[Updater] Extracting to " + install_dir + "...");
    const bool had_install_dir = path_exists(install_dir);
    (void)create_directories(install_dir);  // a failure shows up in the extraction
    auto extracted = extract_update_archive(download_file, install_dir, kInstallFreeReserveBytes, watcher);
    if (!extracted) {
        // A failure before the journal was written leaves the folder as it was, and a folder the
        // install made is empty again; after that the journal and the staging folder stay there
        // (so the folder is kept) for the next start to finish the install.
        if (!had_install_dir) ::rmdir(install_dir.c_str());
        return fail(extracted.error().kind, "Giải nén cập nhật thất bại: " + extracted.error().message);
    }

    (void)tools.run({"sh", "-c", make_executable_command(install_dir)},
                    RunLimits{std::chrono::seconds(30), cancel, kMaxDownloadOutput});

    log_line("[Updater] Update for '" + std::string(kAppId) + "' installed successfully!");
    return std::string(kUpdateSuccessText);
}

}  // namespace wavelark
