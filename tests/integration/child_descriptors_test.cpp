// Every kind of program the player starts sees descriptors 0, 1 and 2 and nothing else, while this
// process holds sockets, a file and a pipe without close-on-exec and a job holds a live HTTP
// connection. Each program is a stand-in on a temporary PATH that lists /proc/self/fd into a file.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "audio/audio_player.hpp"
#include "engine/stream_resolver/innertube.hpp"
#include "engine/stream_resolver/ytdlp.hpp"
#include "platform/net/http.hpp"
#include "platform/os/tool_runner.hpp"
#include "support/app_fixture.hpp"
#include "support/audio_fake_tools.hpp"
#include "support/case_name.hpp"
#include "support/reliability_fault_server.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"
#include "support/text_files.hpp"
#include "updater/update_check.hpp"
#include "updater/update_install.hpp"

namespace wavelark {
namespace {

using test::eventually;
using test::read_text_file;

// Descriptors of this process that a started program must not get: none is close-on-exec.
class HeldDescriptors {
public:
    HeldDescriptors() {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(listener_, 1) == 0 &&
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
            client_ = ::socket(AF_INET, SOCK_STREAM, 0);
            if (::connect(client_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
                server_ = ::accept(listener_, nullptr, nullptr);
            }
        }
        file_ = ::open("/dev/null", O_RDONLY);
        if (::pipe(pipe_) != 0) pipe_[0] = pipe_[1] = -1;
    }
    ~HeldDescriptors() {
        for (int fd : all()) {
            if (fd >= 0) ::close(fd);
        }
    }
    HeldDescriptors(const HeldDescriptors&) = delete;
    HeldDescriptors& operator=(const HeldDescriptors&) = delete;

    std::vector<int> all() const { return {listener_, client_, server_, file_, pipe_[0], pipe_[1]}; }

private:
    int listener_ = -1;
    int client_ = -1;
    int server_ = -1;
    int file_ = -1;
    int pipe_[2] = {-1, -1};
};

// The open descriptors one stand-in run recorded, without the one `ls` itself reads the list with.
std::set<int> recorded_descriptors(const std::string& listing) {
    std::set<int> fds;
    std::istringstream in(listing);
    std::string line;
    while (std::getline(in, line)) {
        const auto arrow = line.find(" -> ");
        if (arrow == std::string::npos) continue;
        const std::string target = line.substr(arrow + 4);
        if (target.starts_with("/proc/") && target.ends_with("/fd")) continue;
        const auto space = line.rfind(' ', arrow - 1);
        fds.insert(std::stoi(line.substr(space + 1, arrow - space - 1)));
    }
    return fds;
}

std::string real_program(const std::string& name) {
    for (const char* folder : {"/usr/bin/", "/bin/"}) {
        if (::access((std::string(folder) + name).c_str(), X_OK) == 0) return std::string(folder) + name;
    }
    return name;
}

class ChildDescriptorsTest;

struct StartCase {
    const char* name;
    std::function<void(ChildDescriptorsTest&)> start;
    std::set<std::string> programs;  // the stand-ins the start must have reached
};

// The starts of the table reach the stand-ins, the settings and the player through this fixture.
void PrintTo(const StartCase& c, std::ostream* out) { *out << c.name; }

class ChildDescriptorsTest : public ::testing::TestWithParam<StartCase> {
public:
    void SetUp() override {
        std::filesystem::create_directories(bin);
        std::filesystem::create_directories(records);
        for (const char* name : {"ffplay", "mpv", "curl", "yt-dlp", "killall", "ps", "tinymix", "sed", "sh",
                                 "systemval", "show_volume_msg.sh", "pipeline-shell"}) {
            const std::string path = bin + "/" + name;
            test::write_text_file(path, "#!/bin/sh\nexec " + real_program("ls") + " -l /proc/self/fd > '" + records +
                                            "/" + name + ".'$$\n");
            std::filesystem::permissions(path, std::filesystem::perms::owner_all);
        }
        settings = test::offline_settings(dir.path());
        settings->framebuffer_device = dir / "fb0";
        settings->volume_tool = bin + "/systemval";
        settings->volume_osd_script = bin + "/show_volume_msg.sh";
        settings->shell_path = bin + "/pipeline-shell";
        settings->ffmpeg_path = bin + "/ffmpeg";
        settings->update_server_base = "https://127.0.0.1:9";
        settings->update_download_file = dir / "update.zip";

        for (int fd : held.all()) {
            ASSERT_GE(fd, 0);
            ASSERT_EQ(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
        }
        // A job holds a live connection: the server accepts and never answers.
        HttpClientConfig config;
        config.cancel = job_cancel;
        client = std::make_unique<HttpClient>(config);
        job = std::jthread([this] { (void)client->get(silent.http_url()); });
        ASSERT_TRUE(eventually([&] { return silent.connections() > 0; }));
    }

    void TearDown() override {
        job_cancel->cancel();
        if (job.joinable()) job.join();
    }

    // Recorded runs by program name: the descriptors each run saw.
    std::multimap<std::string, std::set<int>> runs() const {
        std::multimap<std::string, std::set<int>> result;
        for (const auto& entry : std::filesystem::directory_iterator(records)) {
            const std::string file = entry.path().filename();
            result.emplace(file.substr(0, file.rfind('.')), recorded_descriptors(read_text_file(entry.path())));
        }
        return result;
    }
    // Runs of `program` whose list is written (a run ended early may have left an empty file).
    size_t runs_of(const std::string& program) const {
        size_t complete = 0;
        for (const auto& [name, fds] : runs()) complete += name == program && !fds.empty() ? 1 : 0;
        return complete;
    }

    std::unique_ptr<AudioPlayer> player(bool device) {
        if (device) {
            test::write_text_file(settings->framebuffer_device, "");
        } else {
            std::filesystem::remove(settings->framebuffer_device);
        }
        return std::make_unique<AudioPlayer>(settings, 40, process_tool_runner(), system_monotonic_clock());
    }

    test::TempDir dir;
    const std::string bin = dir / "bin";
    const std::string records = dir / "records";
    test::ScopedEnv search_path{"PATH", bin};
    test::ScopedEnv no_ytdlp_path{"YT_DLP_PATH", std::nullopt};
    std::shared_ptr<Settings> settings;
    HeldDescriptors held;
    test::FaultServer silent{test::Fault::Silent};
    std::shared_ptr<CancelToken> job_cancel = std::make_shared<CancelToken>();
    std::unique_ptr<HttpClient> client;
    std::jthread job;
};

Track a_track() {
    Track track;
    track.id = "t1";
    track.title = "Title";
    track.artist = "Artist";
    return track;
}

const StartCase kStarts[] = {
    {"desktop_player",
     [](ChildDescriptorsTest& test) {
         auto player = test.player(false);
         player->play(a_track(), "https://a.example/song.m4a", 0, false);
         // The probe, then the player, which the player's end would stop before it has written.
         EXPECT_TRUE(eventually([&] { return test.runs_of("ffplay") >= 2; }));
     },
     {"ffplay", "sh"}},
    // The stop, route and volume tools, the pipeline, then the mixer thread's controls and unmute
    // 250 ms later; the player's end stops again and resumes keymon.
    {"device_pipeline_and_tools",
     [](ChildDescriptorsTest& test) {
         auto player = test.player(true);
         player->play(a_track(), "https://a.example/song.m4a", 0, false);
         EXPECT_TRUE(eventually([&] { return test.runs_of("pipeline-shell") >= 1; }));
         // 9 named and 11 numbered controls before the start, the 9 named ones again after it.
         EXPECT_TRUE(eventually([&] { return test.runs_of("tinymix") >= 29; }));
         // Then the mixer thread's unmute: 3 sh runs in the stop, 1 in the route, 2 in the volume.
         EXPECT_TRUE(eventually([&] { return test.runs_of("sh") >= 7; }));
     },
     {"pipeline-shell", "killall", "sed", "sh", "tinymix", "systemval"}},
    {"innertube_curl",
     [](ChildDescriptorsTest&) {
         (void)innertube_lookup(InnerTubeSettings{}, "song", nullptr, *process_tool_runner());
     },
     {"curl"}},
    {"ytdlp",
     [](ChildDescriptorsTest&) { (void)resolve_via_ytdlp("song", {}, nullptr, *process_tool_runner()); },
     {"yt-dlp"}},
    {"update_check", [](ChildDescriptorsTest& test) { (void)check_update(*test.settings, nullptr, *process_tool_runner()); },
     {"curl"}},
    {"update_download",
     [](ChildDescriptorsTest& test) {
         (void)install_update("https://127.0.0.1:9/a.zip", *test.settings, nullptr, *process_tool_runner());
     },
     {"curl"}},
};

TEST_P(ChildDescriptorsTest, StartedProgramSeesOnlyItsStandardStreams) {
    const StartCase& c = GetParam();
    c.start(*this);
    const auto recorded = runs();
    for (const std::string& program : c.programs) EXPECT_GT(recorded.count(program), 0u) << program;
    for (const auto& [program, fds] : recorded) {
        EXPECT_EQ(fds, (std::set<int>{0, 1, 2})) << program;
    }
}

INSTANTIATE_TEST_SUITE_P(EveryKind, ChildDescriptorsTest, ::testing::ValuesIn(kStarts), test::case_name);

}  // namespace
}  // namespace wavelark
