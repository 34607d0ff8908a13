#pragma once
// Every absolute path the program uses and every service address but those of Tidal and the stream
// sources (kept beside their code), in one record. The built-in values are the defaults; tests
// build their own records that point at servers on 127.0.0.1, temporary folders and fake tools.
#include <chrono>
#include <cstddef>
#include <string>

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
