/*
 * Pins the exact text the audio layer builds, checking it against strings spelled out here. It
 * covers each equaliser profile's names, filter chain and successor, the shell quoting helpers,
 * the fixed playback stage and the full shell pipeline for a stream or a file. It also covers the
 * argument lists of the two desktop players and the volume step arithmetic. Any change to a chain
 * or to the output stage must be made both in the program and in the constants below. Each table
 * runs under SCOPED_TRACE, so a failure names its case.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "audio/device_audio.hpp"
#include "audio/eq_profile.hpp"
#include "audio/pipeline_command.hpp"
#include "platform/os/shell_quote.hpp"

namespace wavelark {
namespace {

// Written out independently of the program's constant.
const std::string kStage =
    "(while true; do aplay -D PlaybackHpoutSpeaker -q -t raw -f S16_LE -r 48000 -c 2 --buffer-time=80000 "
    "--period-time=20000 - 2>/dev/null || aplay -D PlaybackDmix -q -t raw -f S16_LE -r 48000 -c 2 - 2>/dev/null || "
    "aplay -D default -q -t raw -f S16_LE -r 48000 -c 2 - 2>/dev/null || aplay -q -t raw -f S16_LE -r 48000 -c 2 - "
    "2>/dev/null; ret=$?; [ $ret -eq 0 ] && break; sleep 0.1; done)";

// Every chain opens with the same resampling filter and closes with a volume gain; the test below
// also checks that shared opening on its own.
const std::string kBass =
    "aresample=async=1000:min_hard_comp=0.100000:first_pts=0,virtualbass=cutoff=220:strength=2.2,bass=g=9:f=130:w=0.6,"
    "equalizer=f=220:t=q:w=1.2:g=4,treble=g=-4:f=5500:w=0.7,volume=2.5dB";
const std::string kAudiophile =
    "aresample=async=1000:min_hard_comp=0.100000:first_pts=0,bass=g=3:f=120:w=0.5,volume=3dB";
const std::string kVocal =
    "aresample=async=1000:min_hard_comp=0.100000:first_pts=0,equalizer=f=1000:t=q:w=1.0:g=3.5,treble=g=-2:f=6000:"
    "w=0.8,volume=3dB";

// The successor column makes the profiles a three-step cycle: BassBoost, then Audiophile, then
// VocalClarity, then back to BassBoost.
TEST(EqProfile, NamesLabelsAndChains) {
    struct Case {
        EqProfile profile;
        const char* name;
        const char* display;
        const char* label;
        const std::string* chain;
        size_t chain_length;
        EqProfile next;
    };
    const Case cases[] = {
        {EqProfile::BassBoost, "BassBoost", "BASS BOOST (Trầm Ấm)", "BASS BOOST", &kBass, 180, EqProfile::Audiophile},
        {EqProfile::Audiophile, "Audiophile", "AUDIOPHILE (Cân Bằng)", "AUDIOPHILE", &kAudiophile, 87,
         EqProfile::VocalClarity},
        {EqProfile::VocalClarity, "VocalClarity", "VOCAL (Rõ Giọng)", "VOCAL EQ", &kVocal, 124, EqProfile::BassBoost},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(eq_profile_name(c.profile), c.name);
        EXPECT_EQ(eq_display_name(c.profile), c.display);
        EXPECT_EQ(eq_short_label(c.profile), c.label);
        EXPECT_EQ(eq_filter_chain(c.profile), *c.chain);
        // The length is checked as well as the text, so a change made alike to the program's chain
        // and to the constant here still fails.
        EXPECT_EQ(eq_filter_chain(c.profile).size(), c.chain_length);
        EXPECT_TRUE(eq_filter_chain(c.profile).starts_with("aresample=async=1000:min_hard_comp=0.100000:first_pts=0,"));
        EXPECT_EQ(eq_profile_after(c.profile), c.next);
    }
    // The enum must fit in one byte, so its underlying type has to stay one byte wide.
    EXPECT_EQ(sizeof(EqProfile), 1u);
}

// shell_quote wraps the whole value in single quotes and turns each embedded quote into '\''
// (close, escaped quote, reopen), so "it's" becomes 'it'\''s'. Dollar signs, backticks,
// backslashes and double quotes stay literal inside the quotes, and the empty string still yields
// '' so it remains an argument.
TEST(ShellQuote, Table) {
    const std::pair<std::string, std::string> quoted[] = {
        {"", "''"},
        {"abc", "'abc'"},
        {"it's", "'it'\\''s'"},
        {"''", "''\\'''\\'''"},
        {"a b;c$(d)`e`\"f\"\\g", "'a b;c$(d)`e`\"f\"\\g'"},
    };
    for (const auto& [value, expected] : quoted) EXPECT_EQ(shell_quote(value), expected) << value;

    // shell_word leaves a word bare only when it has no character the shell would act on. A space
    // or ';' forces quoting, as does '=' (which could be read as an assignment) and a leading '~'
    // (tilde expansion); the empty word needs '' to survive as an argument.
    const std::pair<std::string, std::string> words[] = {
        {"/usr/bin/ffmpeg", "/usr/bin/ffmpeg"},
        {"/sys/class/speaker/mute", "/sys/class/speaker/mute"},
        {"/tmp/a b", "'/tmp/a b'"},
        {"/tmp/x;rm", "'/tmp/x;rm'"},
        {"A=b", "'A=b'"},
        {"~/x", "'~/x'"},
        {"", "''"},
    };
    for (const auto& [value, expected] : words) EXPECT_EQ(shell_word(value), expected) << value;
}

// The stage reads raw 48 kHz stereo from standard input and tries four aplay device choices in
// turn; it repeats the round every 0.1 s until one exits with status 0.
TEST(PipelineCommand, OutputStageIsFixed) {
    EXPECT_EQ(kOutputStage, kStage);
    EXPECT_EQ(kOutputStage.size(), 382u);
}

// Lowercase http and https URLs are fetched by curl and piped into ffmpeg reading "-". An
// uppercase scheme and a local path are handed to ffmpeg directly as a quoted input. A nonzero
// offset adds "-ss N" before the input options, offset 0 leaves it out, and the filter chain
// always sits in double quotes after -af.
TEST(PipelineCommand, TextTable) {
    const std::string curl = "curl -s -L -4 -A 'Mozilla/5.0' ";
    const std::string opts = "-threads 4 -err_detect ignore_err -fflags +discardcorrupt -i ";
    const std::string tail = " -f s16le -ar 48000 -ac 2 - 2>/dev/null | " + kStage;
    struct Case {
        std::string url;
        uint32_t offset;
        EqProfile profile;
        std::string expected;
    };
    const Case cases[] = {
        {"http://h/a.flac", 0, EqProfile::BassBoost,
         curl + "'http://h/a.flac' | /usr/bin/ffmpeg " + opts + "- -vn -af \"" + kBass + "\"" + tail},
        {"https://h/a.m4a?x=1&y=2", 95, EqProfile::Audiophile,
         curl + "'https://h/a.m4a?x=1&y=2' | /usr/bin/ffmpeg -ss 95 " + opts + "- -vn -af \"" + kAudiophile + "\"" +
             tail},
        {"HTTPS://h/a.m4a", 0, EqProfile::VocalClarity,
         "/usr/bin/ffmpeg " + opts + "'HTTPS://h/a.m4a' -vn -af \"" + kVocal + "\"" + tail},
        {"/mnt/SDCARD/Music/it's here.mp3", 7, EqProfile::BassBoost,
         "/usr/bin/ffmpeg -ss 7 " + opts + "'/mnt/SDCARD/Music/it'\\''s here.mp3' -vn -af \"" + kBass + "\"" + tail},
        {"http://h/a'b c;d$(e)", 0, EqProfile::BassBoost,
         curl + "'http://h/a'\\''b c;d$(e)' | /usr/bin/ffmpeg " + opts + "- -vn -af \"" + kBass + "\"" + tail},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(pipeline_command(c.url, c.offset, c.profile), c.expected);
    }
    // A non-standard ffmpeg location is quoted only when it needs to be.
    EXPECT_TRUE(pipeline_command("x", 0, EqProfile::BassBoost, "/opt/my ffmpeg").starts_with("'/opt/my ffmpeg' -thr"));
}

// The offset goes in as -ss for ffplay and as --start for mpv, and is omitted at 0.
TEST(DesktopPlayers, ArgumentTable) {
    using Argv = std::vector<std::string>;
    EXPECT_EQ(ffplay_command("http://h/a", 0), (Argv{"ffplay", "-nodisp", "-autoexit", "http://h/a"}));
    EXPECT_EQ(ffplay_command("http://h/a", 95), (Argv{"ffplay", "-nodisp", "-autoexit", "-ss", "95", "http://h/a"}));
    EXPECT_EQ(mpv_command("http://h/a", 0), (Argv{"mpv", "--no-video", "--volume=100", "http://h/a"}));
    EXPECT_EQ(mpv_command("http://h/a", 95), (Argv{"mpv", "--no-video", "--volume=100", "--start=95", "http://h/a"}));
    // A name that looks like an option is never read as one.
    EXPECT_EQ(ffplay_command("-f x", 0), (Argv{"ffplay", "-nodisp", "-autoexit", "--", "-f x"}));
    EXPECT_EQ(mpv_command("--script=x", 3),
              (Argv{"mpv", "--no-video", "--volume=100", "--start=3", "--", "--script=x"}));
}

// The table follows step = percent / 5 capped at 20: 4 gives 0, 99 gives 19, and both 250 and the
// largest uint32_t give 20 without overflow. Attenuation comes from the step alone and runs from
// 63 at step 0 down to 0 at step 20.
TEST(VolumeArithmetic, StepAndAttenuationTable) {
    struct Case {
        uint32_t percent;
        uint32_t step;
        uint32_t attenuation;
    };
    const Case cases[] = {
        {0, 0, 63},   {4, 0, 63},   {5, 1, 36},   {40, 8, 22},  {50, 10, 19}, {95, 19, 1},
        {99, 19, 1},  {100, 20, 0}, {250, 20, 0}, {std::numeric_limits<uint32_t>::max(), 20, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.percent);
        EXPECT_EQ(volume_step(c.percent), c.step);
        EXPECT_EQ(volume_attenuation(volume_step(c.percent)), c.attenuation);
    }
}

}  // namespace
}  // namespace wavelark
