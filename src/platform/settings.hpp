#pragma once
// Every service address, the client token and every absolute path the program uses, in one
// record. The built-in values are the defaults; tests build their own records that point at
// servers on 127.0.0.1, temporary folders and fake tools.
#include <chrono>
#include <string>
#include <vector>

namespace wavelark {

struct Settings {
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
    std::string update_download_file = "/tmp/update_wavelark.zip";
    std::string install_dir = "/mnt/SDCARD/Apps/wavelark";

    // Tidal.
    std::string tidal_api_base = "https://api.tidal.com";
    std::string tidal_image_base = "https://resources.tidal.com";
    std::string tidal_client_token = "CzET4vdadNUFQ5JU";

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

    // Charts, lyrics and updates.
    std::string itunes_rss_base = "https://itunes.apple.com";
    std::string lrclib_base = "https://lrclib.net";
    std::chrono::milliseconds chart_timeout{30000};  // per feed request, body included
    std::chrono::milliseconds lyrics_timeout{5000};  // per lyrics request
    std::chrono::milliseconds cover_timeout{10000};  // per cover download
    std::string update_server_base = "https://apps.wavelark.app";
};

}  // namespace wavelark
