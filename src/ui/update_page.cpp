/*
 * Draws the software-update page inside its panel. It has a heading with the server URL, an
 * information box with the app version and the result of the last check, a notes box whose content
 * depends on the update progress, and the install and check-again buttons. Only the panel's x and
 * width, the button width and the install bar come from the layout; the vertical positions are
 * fixed pixel rows. The server's host is worked out once per call and handed to the notes.
 */
#include <algorithm>
#include <string>

#include "graphics/primitives.hpp"
#include "platform/net/url_host.hpp"
#include "ui/palette.hpp"
#include "ui/screens.hpp"
#include "ui/text_layout.hpp"
#include "ui/update_status.hpp"

namespace wavelark {
namespace {

using namespace palette;

struct StateLine {
    std::string text;
    uint32_t colour;
};

// Without a check result, the line says whether a check is running or how to start one. With a
// result, it shows the server's version and whether it is newer.
StateLine check_state_line(const AppState& state) {
    if (!state.update_info) {
        if (state.update_checking) return {"Đang kết nối kiểm tra bản cập nhật từ máy chủ...", kGold};
        return {"Bấm [X] hoặc [A] để kết nối kiểm tra máy chủ", kGrey};
    }
    const UpdateInfo& info = *state.update_info;
    if (info.has_update) return {"Phiên bản máy chủ: v" + info.latest_version + " • CÓ BẢN MỚI!", 0xFF00E676};
    return {"Phiên bản máy chủ: v" + info.latest_version + " • ĐÃ LÀ MỚI NHẤT", kCyan};
}

// Shows one thing, in this priority: the install progress with its bar, then any status text, then
// a line about the server when nothing has been checked. Otherwise it shows the release notes, or
// a fixed text when they are empty, and where the package comes from.
void draw_notes(Graphics& g, const UpdatePageLayout& layout, const AppState& state, const std::string& server,
                const std::string& host) {
    const int px = layout.panel.x;
    const int pw = layout.panel.w;
    const Canvas& canvas = g.canvas;
    const std::string status = update_status_text(state, server);
    if (state.update_installing) {
        draw_text(g, status, px + 48, 338, kGold, 16);
        const Box& bar = layout.install_bar;
        fill_rounded_rect(canvas, bar.x, bar.y, bar.w, bar.h, bar.h / 2, 0xFF18202A);
        // The moving segment; a panel too narrow for a track keeps the minimum segment.
        const uint32_t travelled = 8u * state.frame_count;
        // The segment grows from the left by 8 pixels a frame and starts over when it reaches the
        // track's width. With a 500-wide track, frame 60 gives 480, and frame 63 gives 504 % 500 =
        // 4, drawn at the minimum 40.
        const int segment = bar.w > 0 ? static_cast<int>(travelled % static_cast<uint32_t>(bar.w)) : 0;
        fill_rounded_rect(canvas, bar.x, bar.y, std::max(40, segment), bar.h, bar.h / 2, kCyan);
        return;
    }
    if (!status.empty()) {
        draw_text_ellipsized(g, status, px + 48, 338, pw - 96, kWhite, 15);
        return;
    }
    if (!state.update_info) {
        draw_text(g, "Hệ thống tự động tải gói cài đặt từ máy chủ chính thức " + server + ".", px + 48, 338, kGrey, 14);
        return;
    }
    const std::string& notes = state.update_info->notes;
    draw_text_ellipsized(
        g, notes.empty() ? "Sửa lỗi phát âm thanh qua loa ngoài, tối ưu tải nhạc FLAC và nâng cấp giao diện." : notes,
        px + 48, 338, pw - 96, kGrey, 14);
    draw_text(g, "Tải trực tiếp từ " + host + " vào thẻ nhớ /mnt/SDCARD/Apps/wavelark", px + 48, 364, kGrey, 13);
}

}  // namespace

void draw_update_page(Graphics& graphics, const UpdatePageLayout& layout, const AppState& state,
                      std::string_view update_server) {
    Graphics& g = graphics;
    const Canvas& canvas = g.canvas;
    // A std::string copy, so that it can be joined with + to the texts below.
    const std::string server(update_server);
    const std::string host = url_host(server);

    const Box& panel = layout.panel;
    const int pw = panel.w;
    const int px = panel.x;
    fill_rounded_rect(canvas, px, panel.y, pw, panel.h, 20, kPanel);
    stroke_rounded_rect(canvas, px, panel.y, pw, panel.h, 20, 2, kCyan);
    draw_text(g, "CẬP NHẬT PHẦN MỀM (OTA UPDATE)", px + 32, 120, kWhite, 20);
    draw_text(g, "Máy chủ: " + server, px + 32, 144, kCyan, 14);

    fill_rounded_rect(canvas, px + 32, 162, pw - 64, 100, 12, kRaised);
    stroke_rounded_rect(canvas, px + 32, 162, pw - 64, 100, 12, 1, kTeal);
    draw_text(g, "Ứng dụng: Wavelark (Nhạc Lossless Hi-Fi & Tidal Master)", px + 48, 190, kWhite, 16);
    draw_text(g, "Phiên bản hiện tại: v" + std::string(kAppVersion), px + 48, 216, kGrey, 15);
    const StateLine line = check_state_line(state);
    draw_text(g, line.text, px + 48, 242, line.colour, 15);

    fill_rounded_rect(canvas, px + 32, 278, pw - 64, 130, 12, kRaised);
    stroke_rounded_rect(canvas, px + 32, 278, pw - 64, 130, 12, 1, kBorder);
    draw_text(g, "Nội dung cập nhật & Trạng thái:", px + 48, 306, kWhite, 15);
    draw_notes(g, layout, state, server, host);

    const int bw = layout.button_w;
    const int left = px + 32;
    // The second button starts 20 pixels after the first; both are bw wide.
    const int right = px + 32 + bw + 20;
    const std::string_view install_label = state.update_installing ? "Đang cài đặt..." : "[A] Cập nhật ngay / Cài lại";
    fill_rounded_rect(canvas, left, 428, bw, 52, 12, state.update_installing ? 0xFF283548 : 0x2200E5FF);
    stroke_rounded_rect(canvas, left, 428, bw, 52, 12, 2, kCyan);
    draw_text_centred(g, install_label, left, bw, 461, kWhite, 16);
    fill_rounded_rect(canvas, right, 428, bw, 52, 12, kRaised);
    stroke_rounded_rect(canvas, right, 428, bw, 52, 12, 1, kTeal);
    draw_text_centred(g, "[X] Kiểm tra lại máy chủ", right, bw, 461, kWhite, 16);
}

}  // namespace wavelark
