#include "engine/trending/builtin_charts.hpp"

namespace wavelark {
namespace {

struct BuiltinEntry {
    const char* id;
    const char* title;
    const char* artist;
    const char* album;
    const char* cover_url;
    const char* quality;
    const char* preview_url;
    uint32_t duration_secs;
};

constexpr const char* kCoverMtp =
    "https://is1-ssl.mzstatic.com/image/thumb/Music128/v4/0b/7d/61/0b7d6148-4c1b-8f3a-6d2e-1f0b0b9f7c3e/"
    "8935287001537.jpg/600x600bb.jpg";
constexpr const char* kCoverHoang =
    "https://is1-ssl.mzstatic.com/image/thumb/Music123/v4/5e/3a/9c/5e3a9c1d-2b5f-7c40-9e61-83a4f2d0c6b1/"
    "8936107001458.jpg/600x600bb.jpg";
constexpr const char* kCoverHtca =
    "https://is1-ssl.mzstatic.com/image/thumb/Music113/v4/c9/2e/58/c92e5804-97b1-3f5e-a5b4-6d1f0e7a3b92/"
    "8935287004453.jpg/600x600bb.jpg";
constexpr const char* kCoverGnx =
    "https://is1-ssl.mzstatic.com/image/thumb/Music211/v4/8b/70/24/8b702420-68b1-5c42-3d83-9d7e6b05f5a1/"
    "24UMGIM125641.rgb.jpg/600x600bb.jpg";

constexpr BuiltinEntry kLocal[] = {
    {"1", "Chắc Ai Đó Sẽ Về", "Sơn Tùng M-TP", "m-tp M-TP", kCoverMtp, "Bit-Perfect FLAC",
     "https://audio-ssl.itunes.apple.com/itunes-assets/AudioPreview118/v4/3f/1d/aa/3f1daa52-6c90-2b2c-8d0e-7b1f4c5e2a90/"
     "mzaf_1452718301538870617.plus.aac.p.m4a",
     240},
    {"2", "Em Của Ngày Hôm Qua", "Sơn Tùng M-TP", "m-tp M-TP", kCoverMtp, "Bit-Perfect FLAC",
     "https://audio-ssl.itunes.apple.com/itunes-assets/AudioPreview128/v4/9a/40/2e/9a402e17-0b3d-5c4f-e0a6-3d9c7b8f1e24/"
     "mzaf_7340582976123409261.plus.aac.p.m4a",
     240},
    {"3", "Để Mị Nói Cho Mà Nghe", "Hoàng Thùy Linh", "Hoàng", kCoverHoang, "Bit-Perfect FLAC",
     "https://audio-ssl.itunes.apple.com/itunes-assets/AudioPreview123/v4/c1/77/0b/c1770b3e-9f2a-4d18-6b5e-02a8d3f9e7c1/"
     "mzaf_2069845127734506182.plus.aac.p.m4a",
     240},
    {"4", "Bánh Trôi Nước", "Hoàng Thùy Linh", "Hoàng", kCoverHoang, "Bit-Perfect FLAC",
     "https://audio-ssl.itunes.apple.com/itunes-assets/AudioPreview113/v4/6e/21/f4/6e21f4a0-3c87-1b29-d45e-8f0a6c2b9d73/"
     "mzaf_5813604927716230458.plus.aac.p.m4a",
     240},
    {"5", "Khuôn Mặt Đáng Thương", "Sơn Tùng M-TP", "m-tp M-TP", kCoverMtp, "Bit-Perfect FLAC",
     "https://audio-ssl.itunes.apple.com/itunes-assets/AudioPreview118/v4/4b/9e/63/4b9e6351-a0d2-7e84-3c1f-5d6a2e0b8f47/"
     "mzaf_9126473058812947703.plus.aac.p.m4a",
     240},
    {"6", "Duyên Âm", "Hoàng Thùy Linh", "Hoàng", kCoverHoang, "Bit-Perfect FLAC",
     "https://audio-ssl.itunes.apple.com/itunes-assets/AudioPreview123/v4/0d/58/b2/0d58b2c9-7e14-a6f3-91b0-4c2e8d7a5f16/"
     "mzaf_3358021746690512834.plus.aac.p.m4a",
     240},
    {"7", "Hãy Trao Cho Anh (feat. Snoop Dogg)", "Sơn Tùng M-TP", "Hãy Trao Cho Anh (feat. Snoop Dogg) - Single",
     kCoverHtca, "Bit-Perfect FLAC",
     "https://audio-ssl.itunes.apple.com/itunes-assets/AudioPreview113/v4/b7/c2/1a/b7c21a4e-5f93-0d6b-82e7-a1c9f3d40e58/"
     "mzaf_6640218953307711425.plus.aac.p.m4a",
     240},
    {"8", "Tứ Phủ", "Hoàng Thùy Linh", "Hoàng", kCoverHoang, "Bit-Perfect FLAC",
     "https://audio-ssl.itunes.apple.com/itunes-assets/AudioPreview123/v4/e4/93/7d/e4937d05-b1a8-62c4-f07e-9d3b5a1c8e62/"
     "mzaf_1187390462205583916.plus.aac.p.m4a",
     240},
};

constexpr BuiltinEntry kGlobal[] = {
    {"g1", "Die With A Smile", "Lady Gaga & Bruno Mars", "Die With A Smile - Single",
     "https://is1-ssl.mzstatic.com/image/thumb/Music221/v4/17/0e/f9/170ef9c5-8a6b-61c2-0fa4-4e7b9b2c6d30/"
     "24UMGIM85738.rgb.jpg/600x600bb.jpg",
     "Master FLAC 24-bit",
     "https://audio-ssl.itunes.apple.com/itunes-assets/AudioPreview211/v4/5a/2f/80/5a2f80c3-d47e-9b16-3e05-c8a1f6b2d794/"
     "mzaf_8453921067734815520.plus.aac.p.m4a",
     251},
    {"g2", "Espresso", "Sabrina Carpenter", "Short n' Sweet",
     "https://is1-ssl.mzstatic.com/image/thumb/Music211/v4/9c/40/1e/9c401e8d-3b72-5f0a-e6c1-2d8b7a4f9e05/"
     "24UMGIM61704.rgb.jpg/600x600bb.jpg",
     "Master FLAC 24-bit",
     "https://audio-ssl.itunes.apple.com/itunes-assets/AudioPreview221/v4/d3/61/a7/d361a7f2-0e94-c85b-17d3-6f2a9e0b4c81/"
     "mzaf_2207315846691043327.plus.aac.p.m4a",
     170},
    {"g3", "BIRDS OF A FEATHER", "Billie Eilish", "HIT ME HARD AND SOFT",
     "https://is1-ssl.mzstatic.com/image/thumb/Music211/v4/92/9f/69/929f69f1-9977-3a44-d674-11f70c852d1b/"
     "24UMGIM36186.rgb.jpg/600x600bb.jpg",
     "Bit-Perfect FLAC",
     "https://audio-ssl.itunes.apple.com/itunes-assets/AudioPreview211/v4/0b/e8/34/0be83415-6a2d-f7c9-48b1-e3c5d0a9f276/"
     "mzaf_4790163528810236945.plus.aac.p.m4a",
     194},
    {"g4", "luther", "Kendrick Lamar & SZA", "GNX", kCoverGnx, "Bit-Perfect FLAC",
     "https://audio-ssl.itunes.apple.com/itunes-assets/AudioPreview221/v4/7f/13/c5/7f13c5d8-92a4-0e6b-b5f1-4a8c2d7e9e30/"
     "mzaf_9931406287513370482.plus.aac.p.m4a",
     175},
    {"g5", "squabble up", "Kendrick Lamar", "GNX", kCoverGnx, "Bit-Perfect FLAC",
     "https://audio-ssl.itunes.apple.com/itunes-assets/AudioPreview221/v4/2c/a9/5e/2ca95e04-1f7b-d38a-6e20-b9d4f3c18a67/"
     "mzaf_1604873925546128890.plus.aac.p.m4a",
     157},
    {"g6", "Like That", "Future, Metro Boomin & Kendrick Lamar", "Like That - Single",
     "https://is1-ssl.mzstatic.com/image/thumb/Music116/v4/3e/0a/4d/3e0a4d55-c1b8-9f27-d0e3-7a6f8b2e14c9/"
     "24UMGIM20913.rgb.jpg/600x600bb.jpg",
     "Bit-Perfect FLAC",
     "https://audio-ssl.itunes.apple.com/itunes-assets/AudioPreview126/v4/a5/d4/0f/a5d40f92-7b3e-26c1-89a0-f1e7c3b5d208/"
     "mzaf_5372208946631187054.plus.aac.p.m4a",
     218},
};

template <size_t N>
std::vector<Track> build(const BuiltinEntry (&entries)[N]) {
    std::vector<Track> tracks;
    tracks.reserve(N);
    for (size_t i = 0; i < N; ++i) {
        const BuiltinEntry& e = entries[i];
        tracks.push_back(Track{i + 1, e.id, e.title, e.artist, e.album, e.cover_url, e.quality,
                               std::string(e.preview_url), e.duration_secs});
    }
    return tracks;
}

}  // namespace

std::vector<Track> fallback_chart_local() { return build(kLocal); }
std::vector<Track> fallback_chart_global() { return build(kGlobal); }

}  // namespace wavelark
