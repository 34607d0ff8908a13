#pragma once
// Every service address, the client token and every absolute path the program uses, in one
// record. The built-in values are the defaults; tests build their own records that point at
// servers on 127.0.0.1, temporary folders and fake tools.
#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

namespace wavelark {

// What sets the HTTP client of one outside service apart from the others.
struct HttpServiceSettings {
    std::string user_agent;
    std::chrono::milliseconds timeout;  // per request, body included
    size_t max_body_bytes;              // a larger answer fails instead of filling memory
    bool http1_only;
};

struct Settings {
    static constexpr const char* kMobileBrowserAgent = "Mozilla/5.0 (Linux; Android 10; Mobile) AppleWebKit/537.36";

    // Screen and input devices.
    std::string framebuffer_device = "/dev/fb0";
    std::string input_device_prefix = "/dev/input/event";  // followed by 0..9

    // Device firmware: settings file, tools and switches.
    std::string system_settings_file = "/mnt/UDISK/system.json";
    std::string volume_tool = "/usr/trimui/bin/systemval";
    std::string volume_osd_script = "/usr/trimui/osd/show_volume_msg.sh";
    std::string speaker_mute_switch = "/sys/class/speaker/mute";
    std::string ffmpeg_path = "/usr/bin/ffmpeg";
    std::string shell_path = "/bin/sh";

    // Files the program itself writes.
    std::string background_marker = "/tmp/wavelark-bg";
    std::string chart_cache_file = "cache/trending_cache.json";
    std::string cover_cache_dir = "cache/covers";
    std::string lyrics_cache_dir_sd = "/mnt/SDCARD/Apps/wavelark/cache/lyrics";
    std::string lyrics_cache_dir_local = "./cache/lyrics";
    // Each download goes to a fresh file beside this name ("/tmp/update_wavelark-XXXXXX.zip").
    std::string update_download_file = "/tmp/update_wavelark.zip";
    std::string install_dir = "/mnt/SDCARD/Apps/wavelark";

    // Tidal.
    std::string tidal_api_base = "https://api.tidal.com";
    std::string tidal_image_base = "https://resources.tidal.com";
    std::string tidal_client_token = "CzET4vdadNUFQ5JU";
    // Search pages and playback information are small JSON.
    HttpServiceSettings tidal_http{"TIDAL_ANDROID/1039 okhttp/4.9.3", std::chrono::seconds(10), 8u << 20, true};

    // YouTube: InnerTube, Invidious and yt-dlp.
    std::string innertube_base = "https://www.youtube.com";
    std::string innertube_origin = "https://www.youtube.com";
    std::string innertube_visitor_data = "CgtEZ3VQb0JrOWpRMCiAiZq7BjIKCgJWThIEGgAgYQ==";
    std::string innertube_curl_program = "curl";  // found through the search path
    std::vector<std::string> invidious_instances = {
        "https://inv.nadeko.net", "https://invidious.nerdvpn.de", "https://yewtu.be"};
    std::vector<std::string> ytdlp_candidates = {
        "./apps/wavelark/package/bin/yt-dlp",
        "./package/bin/yt-dlp",
        "../package/bin/yt-dlp",
        "./bin/yt-dlp",
        "/mnt/data/Projects/quillon/apps/wavelark/package/bin/yt-dlp",
        "/mnt/data/Package Center/wavelark/spk/bin/yt-dlp_linux",
        "/usr/local/bin/yt-dlp",
        "/usr/bin/yt-dlp",
        "yt-dlp"};
    // Invidious answers: a search list or one video's formats.
    HttpServiceSettings resolver_http{kMobileBrowserAgent, std::chrono::seconds(8), 8u << 20, true};

    // Charts, lyrics and updates.
    std::string itunes_rss_base = "https://itunes.apple.com";
    std::string lrclib_base = "https://lrclib.net";
    // A Top 50 feed is about a hundred kilobytes.
    HttpServiceSettings chart_http{kMobileBrowserAgent, std::chrono::seconds(30), 8u << 20, true};
    // A lyrics answer holds a few kilobytes of text.
    HttpServiceSettings lyrics_http{"Wavelark/1.2.1 (TrimUI Smart Pro; Bit-Perfect DAP)", std::chrono::seconds(5),
                                    2u << 20, false};
    // Artwork of a few hundred kilobytes; even a large original stays far below the cap.
    HttpServiceSettings cover_http{kMobileBrowserAgent, std::chrono::seconds(10), 8u << 20, true};
    std::string update_server_base = "https://apps.wavelark.app";
};

}  // namespace wavelark
