/*
 * Builds the command lines that play a stream: one shell string for the device and argument lists
 * for the desktop players. For an http or https address, curl downloads it and feeds ffmpeg on
 * standard input; any other name is opened by ffmpeg directly. ffmpeg applies the profile's filter
 * chain and writes raw 48 kHz stereo PCM into the output stage.
 */
#include "audio/pipeline_command.hpp"

#include "platform/os/shell_quote.hpp"

namespace wavelark {
namespace {

// A stream name that begins with a dash would be read as an option; both players stop reading
// options at "--".
void end_of_options(std::vector<std::string>& argv, const std::string& url) {
    if (url.starts_with('-')) argv.emplace_back("--");
}

}  // namespace

bool is_network_stream(std::string_view url) {
    return url.starts_with("http://") || url.starts_with("https://");
}

std::string pipeline_command(std::string_view url, uint32_t offset_secs, EqProfile profile,
                             std::string_view ffmpeg_path) {
    const bool network = is_network_stream(url);
    std::string command;
    if (network) {
        command += "curl -s -L -4 -A 'Mozilla/5.0' ";
        command += shell_quote(url);
        command += " | ";
    }
    command += shell_word(ffmpeg_path);
    command += ' ';
    // A zero offset adds nothing and playback starts at the beginning; 90 adds "-ss 90 " ahead of
    // -i.
    if (offset_secs > 0) {
        command += "-ss " + std::to_string(offset_secs) + " ";
    }
    command += "-threads 4 -err_detect ignore_err -fflags +discardcorrupt -i ";
    // Network input arrives through the pipe, so ffmpeg reads "-"; a local path is quoted for the
    // shell.
    command += network ? std::string("-") : shell_quote(url);
    command += " -vn -af \"";
    command += eq_filter_chain(profile);
    command += "\" -f s16le -ar 48000 -ac 2 - 2>/dev/null | ";
    command += kOutputStage;
    return command;
}

std::vector<std::string> ffplay_command(const std::string& url, uint32_t offset_secs) {
    std::vector<std::string> argv{"ffplay", "-nodisp", "-autoexit"};
    if (offset_secs > 0) {
        argv.emplace_back("-ss");
        argv.push_back(std::to_string(offset_secs));
    }
    end_of_options(argv, url);
    argv.push_back(url);
    return argv;
}

std::vector<std::string> mpv_command(const std::string& url, uint32_t offset_secs) {
    std::vector<std::string> argv{"mpv", "--no-video", "--volume=100"};
    if (offset_secs > 0) argv.push_back("--start=" + std::to_string(offset_secs));
    end_of_options(argv, url);
    argv.push_back(url);
    return argv;
}

}  // namespace wavelark
