// Peak memory of the background jobs against hostile answers: a feed or an InnerTube answer of
// nested arrays just inside the answer caps, a feed of empty objects, a page of eight covers that
// each decode to 8000x8000, and an update archive that unpacks to 1 GiB of zeros. Each case reports
// the process's peak resident size (VmHWM), so run one case per process:
// scripts/measure-memory-peaks.sh does that.
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "engine/cover_art/cover_art.hpp"
#include "engine/stream_resolver/innertube.hpp"
#include "engine/trending/chart_refresh.hpp"
#include "platform/os/allocator.hpp"
#include "platform/os/channel.hpp"
#include "platform/os/files.hpp"
#include "platform/os/runtime.hpp"
#include "platform/os/rw_lock.hpp"
#include "platform/os/sink.hpp"
#include "updater/archive_extract.hpp"
// Header-only helpers shared with the tests.
#include "../tests/support/media_images.hpp"
#include "../tests/support/temp_dir.hpp"
#include "../tests/support/updater_zip_builder.hpp"

namespace wavelark {
namespace {

// A figure of /proc/self/status in MiB: "VmHWM:" the peak resident size, "VmRSS:" the present one.
double status_mib(std::string_view key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with(key)) return std::stod(line.substr(key.size())) / 1024.0;
    }
    return 0;
}
double peak_rss_mib() { return status_mib("VmHWM:"); }

// The bytes of an answer body, made piece by piece so that the server holds none of it.
struct BodySource {
    size_t length;
    std::function<char(size_t offset)> byte_at;
};

// Answers every request on 127.0.0.1 with one 200 body, until it goes.
class FixedAnswerServer {
public:
    explicit FixedAnswerServer(BodySource body) : body_(std::move(body)) {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener_, 64) != 0) {
            throw std::runtime_error("cannot listen on 127.0.0.1");
        }
        socklen_t length = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        acceptor_ = std::thread([this] { accept_loop(); });
    }
    ~FixedAnswerServer() {
        stop_ = true;
        acceptor_.join();
        for (auto& connection : connections_) connection.join();
        ::close(listener_);
    }
    FixedAnswerServer(const FixedAnswerServer&) = delete;
    FixedAnswerServer& operator=(const FixedAnswerServer&) = delete;

    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

private:
    void accept_loop() {
        while (!stop_) {
            pollfd entry{listener_, POLLIN, 0};
            if (::poll(&entry, 1, 50) <= 0) continue;
            const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) connections_.emplace_back([this, fd] { serve(fd); });
        }
    }
    void serve(int fd) {
        std::string head;
        char buffer[4096];
        while (head.find("\r\n\r\n") == std::string::npos) {
            const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
            if (got <= 0) break;
            head.append(buffer, static_cast<size_t>(got));
        }
        const std::string head_out = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                                     std::to_string(body_.length) + "\r\nConnection: close\r\n\r\n";
        bool open = send_all(fd, head_out);
        std::string chunk;
        for (size_t at = 0; open && at < body_.length; at += chunk.size()) {
            chunk.clear();
            for (size_t i = at; i < body_.length && chunk.size() < 65536; ++i) chunk += body_.byte_at(i);
            open = send_all(fd, chunk);
        }
        ::close(fd);
    }
    bool send_all(int fd, std::string_view bytes) const {
        while (!bytes.empty() && !stop_) {
            const ssize_t put = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (put <= 0) return false;
            bytes.remove_prefix(static_cast<size_t>(put));
        }
        return bytes.empty();
    }

    BodySource body_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread acceptor_;
    std::vector<std::thread> connections_;
};

BodySource nested_arrays(size_t bytes) {
    return {bytes, [bytes](size_t at) { return at < bytes / 2 ? '[' : ']'; }};
}

// "[{},{},...,{}]"
BodySource empty_objects(size_t bytes) {
    const size_t count = (bytes - 2 + 1) / 3;
    const size_t length = count * 3 + 1;
    return {length, [length](size_t at) {
                if (at == 0) return '[';
                if (at + 1 == length) return ']';
                return "{},"[(at - 1) % 3];
            }};
}

BodySource fixed(const std::string& bytes) {
    return {bytes.size(), [&bytes](size_t at) { return bytes[at]; }};
}

std::shared_ptr<Settings> bench_settings(const std::string& folder, const std::string& base) {
    auto settings = std::make_shared<Settings>();
    settings->itunes_rss_base = base;
    settings->chart_cache_file = folder + "/cache/trending_cache.json";
    settings->cover_cache_dir = folder + "/cache/covers";
    return settings;
}

// The jobs' results are kept in a queue as the app's channel keeps them, so they count in the peak.
constexpr size_t kResultCapacity = 64;

template <class T>
Sink<T> channel_sink(Sender<T> tx) {
    return Sink<T>([tx = std::move(tx)](T result) { return tx.send(std::move(result)); });
}

void report(benchmark::State& state) { state.counters["peak_rss_MiB"] = peak_rss_mib(); }

void run_feed(benchmark::State& state, const BodySource& body) {
    FixedAnswerServer server(body);
    test::TempDir folder;
    JobEnv env{bench_settings(folder.path(), server.url()), std::make_shared<CancelToken>(), system_monotonic_clock(),
               process_tool_runner()};
    for (auto _ : state) {
        auto store = std::make_shared<RwLock<TrendingStore>>();
        auto [tx, rx] = make_channel<ChartLoaded>(kResultCapacity);
        refresh_trending(store, channel_sink(tx), env);
    }
    report(state);
}

// Just inside the feed answer cap of 8 MiB.
void BM_HostileFeedNested(benchmark::State& state) { run_feed(state, nested_arrays((8u << 20) - 2)); }
BENCHMARK(BM_HostileFeedNested)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_HostileFeedEmptyObjects(benchmark::State& state) { run_feed(state, empty_objects((8u << 20) - 2)); }
BENCHMARK(BM_HostileFeedEmptyObjects)->Iterations(1)->Unit(benchmark::kMillisecond);

void run_innertube(benchmark::State& state, const BodySource& body) {
    FixedAnswerServer server(body);
    InnerTubeSettings settings;
    settings.base = server.url();
    settings.origin = server.url();
    for (auto _ : state) benchmark::DoNotOptimize(innertube_lookup(settings, "song", nullptr, *process_tool_runner()));
    report(state);
}

// InnerTube runs curl, whose output was once capped at 32 MiB; the answer is just inside that.
void BM_HostileInnertubeNested(benchmark::State& state) { run_innertube(state, nested_arrays((32u << 20) - 2)); }
BENCHMARK(BM_HostileInnertubeNested)->Iterations(1)->Unit(benchmark::kMillisecond);

// Just inside the 8 MiB cap it has now.
void BM_HostileInnertubeEmptyObjects(benchmark::State& state) { run_innertube(state, empty_objects((8u << 20) - 2)); }
BENCHMARK(BM_HostileInnertubeEmptyObjects)->Iterations(1)->Unit(benchmark::kMillisecond);

// A page of eight covers, each a small PNG that decodes to 8000x8000 RGBA (256 MB), fetched side
// by side as the cover step starts them.
void BM_HostileCoverPage(benchmark::State& state) {
    const std::string png = test::black_rgba_png(8000, 8000);
    FixedAnswerServer server(fixed(png));
    test::TempDir folder;
    JobEnv env{bench_settings(folder.path(), server.url()), std::make_shared<CancelToken>(), system_monotonic_clock(),
               process_tool_runner()};
    for (auto _ : state) {
        CoverShared shared{std::make_shared<RwLock<CoverMap>>(), std::make_shared<PendingCovers>(), make_cover_client(env),
                           system_monotonic_clock()};
        auto [tx, rx] = make_channel<CoverLoaded>(kResultCapacity);
        const Sink<CoverLoaded> sink = channel_sink(tx);
        std::vector<std::thread> jobs;
        for (int i = 0; i < 8; ++i) {
            jobs.emplace_back([&, i] {
                fetch_cover(server.url() + "/cover" + std::to_string(i) + ".png", shared, sink, env.settings->cover_cache_dir);
            });
        }
        for (auto& job : jobs) job.join();
        state.counters["covers_loaded"] = static_cast<double>(shared.covers->read()->images.size());
    }
    report(state);
}
BENCHMARK(BM_HostileCoverPage)->Iterations(1)->Unit(benchmark::kMillisecond);

// Starts the peak over: making the picture is not what is measured.
void reset_peak_rss() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Three pages of eight 3000x3000 progressive covers (test::large_progressive_jpeg), one page after
// the other as the user turns them, each page's downloads side by side and decoded two at a time.
// Reports the peak of the pages (the process's own peak includes making the picture) and what
// stays once every cover is scaled.
void BM_HostileCoverPagesProgressiveJpeg(benchmark::State& state) {
    give_large_blocks_back_when_freed();  // as the program does at start-up
    const std::string jpeg = test::large_progressive_jpeg();
    FixedAnswerServer server(fixed(jpeg));
    test::TempDir folder;
    JobEnv env{bench_settings(folder.path(), server.url()), std::make_shared<CancelToken>(), system_monotonic_clock(),
               process_tool_runner()};
    state.counters["jpeg_KiB"] = static_cast<double>(jpeg.size()) / 1024;
    reset_peak_rss();
    for (auto _ : state) {
        CoverShared shared{std::make_shared<RwLock<CoverMap>>(), std::make_shared<PendingCovers>(), make_cover_client(env),
                           env.clock};
        auto [tx, rx] = make_channel<CoverLoaded>(kResultCapacity);
        const Sink<CoverLoaded> sink = channel_sink(tx);
        Runtime runtime;  // the program's own pool: its threads stay for the next page
        for (int page = 0; page < 3; ++page) {
            std::atomic<int> running = 8;
            for (int i = 0; i < 8; ++i) {
                const std::string url = server.url() + "/cover" + std::to_string(page * 8 + i) + ".jpg";
                runtime.spawn([&, url] {
                    fetch_cover(url, shared, sink, env.settings->cover_cache_dir);
                    --running;
                });
            }
            while (running > 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            while (rx.try_recv()) {
            }
        }
        state.counters["covers_loaded"] = static_cast<double>(shared.covers->read()->images.size());
        state.counters["pages_peak_rss_MiB"] = peak_rss_mib();
        state.counters["settled_rss_MiB"] = status_mib("VmRSS:");
    }
    report(state);
}
BENCHMARK(BM_HostileCoverPagesProgressiveJpeg)->Iterations(1)->Unit(benchmark::kMillisecond);

uint64_t folder_bytes(const std::string& folder) {
    uint64_t total = 0;
    std::error_code ec;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, ec)) {
        if (entry.is_regular_file(ec)) total += entry.file_size(ec);
    }
    return total;
}

// A one-entry archive whose entry deflates `size` zero bytes and records `recorded` as its size.
std::string zero_bomb_zip(uint64_t size, uint32_t recorded) {
    z_stream zs{};
    deflateInit2(&zs, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY);
    const std::vector<Bytef> zeros(1 << 20, 0);
    std::vector<Bytef> out(1 << 16);
    test::ZipTestEntry entry = test::ZipTestEntry::file("bin/zeros", "");
    entry.deflated.emplace();
    entry.recorded_size = recorded;
    uLong crc = crc32(0, Z_NULL, 0);
    for (uint64_t done = 0; done < size;) {
        const uInt chunk = static_cast<uInt>(std::min<uint64_t>(zeros.size(), size - done));
        if (done < recorded) crc = crc32(crc, zeros.data(), static_cast<uInt>(std::min<uint64_t>(chunk, recorded - done)));
        done += chunk;
        zs.next_in = const_cast<Bytef*>(zeros.data());
        zs.avail_in = chunk;
        int rc = Z_OK;
        do {
            zs.next_out = out.data();
            zs.avail_out = static_cast<uInt>(out.size());
            rc = deflate(&zs, done == size ? Z_FINISH : Z_NO_FLUSH);
            entry.deflated->append(reinterpret_cast<const char*>(out.data()), out.size() - zs.avail_out);
        } while (zs.avail_out == 0 || (done == size && rc != Z_STREAM_END));
    }
    deflateEnd(&zs);
    entry.deflated_crc = static_cast<uint32_t>(crc);
    return test::build_zip({entry});
}

// The install folder is WAVELARK_BENCH_INSTALL_DIR when set (the script mounts a small memory file
// system there), else a scratch folder. `recorded` is the size the archive claims for its entry.
void run_bomb(benchmark::State& state, uint32_t recorded) {
    test::TempDir folder;
    const char* install_env = std::getenv("WAVELARK_BENCH_INSTALL_DIR");
    const std::string install_dir = install_env != nullptr ? install_env : folder.path() + "/install";
    (void)create_directories(install_dir);
    const std::string archive = folder.path() + "/update.zip";
    (void)write_file(archive, zero_bomb_zip(1ull << 30, recorded));
    for (auto _ : state) {
        auto extracted = extract_update_archive(archive, install_dir);
        state.SetLabel(extracted ? std::string("installed") : extracted.error().message);
    }
    state.counters["written_MiB"] = static_cast<double>(folder_bytes(install_dir)) / (1 << 20);
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(install_dir, ec)) std::filesystem::remove_all(entry, ec);
    report(state);
}

// Records its true size, 1 GiB.
void BM_HostileUpdateBomb(benchmark::State& state) { run_bomb(state, 1u << 30); }
BENCHMARK(BM_HostileUpdateBomb)->Iterations(1)->Unit(benchmark::kMillisecond);

// Records 1 MiB while its data runs on to 1 GiB.
void BM_HostileUpdateBombLying(benchmark::State& state) { run_bomb(state, 1u << 20); }
BENCHMARK(BM_HostileUpdateBombLying)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace wavelark
