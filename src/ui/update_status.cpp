/*
 * Turns the update progress into the update page's single status line. It names the server by its
 * full base URL while connecting or downloading, and by its host alone when it cannot be reached.
 */
#include "ui/update_status.hpp"

#include "platform/net/url_host.hpp"

namespace wavelark {

std::string update_status_text(const AppState& state, const std::string& server_base) {
    switch (state.update_progress) {
        case UpdateProgress::None:
            return {};
        case UpdateProgress::Connecting:
            return "Đang kết nối tới " + server_base + "...";
        case UpdateProgress::Unreachable:
            return "Không thể kết nối tới máy chủ cập nhật " + url_host(server_base);
        case UpdateProgress::UpdateFound:
            // Found and up-to-date need the check's details for the version; without them no line
            // is shown.
            if (!state.update_info) return {};
            return "Có bản cập nhật mới: v" + state.update_info->latest_version + "! Bấm [A] để cài đặt.";
        case UpdateProgress::UpToDate:
            if (!state.update_info) return {};
            return "Đang là phiên bản mới nhất (v" + state.update_info->current_version + ").";
        case UpdateProgress::Downloading:
            return "Đang tải bản cập nhật từ " + server_base + "...";
        case UpdateProgress::Installed:
            return state.update_install_text + " Vui lòng khởi động lại ứng dụng.";
        case UpdateProgress::InstallFailed:
            return "Cập nhật thất bại: " + state.update_install_text;
    }
    // Reached only for a value outside the listed enumerators.
    return {};
}

}  // namespace wavelark
