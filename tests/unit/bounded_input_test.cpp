// Reading stored files and parsing documents stay bounded whatever the input: anything but a
// regular file is no file, files past their cap are refused before they are read, stale temporary
// files and downloads are swept, and JSON deeper or costlier than its bounds is malformed.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/os/files.hpp"
#include "platform/formats/json.hpp"
#include "support/lazy_text.hpp"
#include "support/temp_dir.hpp"
#include "support/text_files.hpp"

namespace wavelark {
namespace {

using test::TempDir;

constexpr size_t kCap = 1000;

struct FileCase {
    const char* label;
    std::function<void(const std::string& path)> make;
    bool readable;
};

void make_fifo(const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0); }

void link_to(const std::string& target, const std::string& path) {
    ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0);
}

const FileCase kFileCases[] = {
    {"RegularAtTheCap", [](const std::string& p) { test::write_text_file(p, std::string(kCap, 'x')); }, true},
    {"Empty", [](const std::string& p) { test::write_text_file(p, ""); }, true},
    {"LinkToRegular",
     [](const std::string& p) {
         test::write_text_file(p + ".real", "data");
         link_to(p + ".real", p);
     },
     true},
    {"OneBytePastTheCap", [](const std::string& p) { test::write_text_file(p, std::string(kCap + 1, 'x')); }, false},
    {"Fifo", make_fifo, false},
    {"LinkToFifo",
     [](const std::string& p) {
         make_fifo(p + ".fifo");
         link_to(p + ".fifo", p);
     },
     false},
    {"LinkToDevZero", [](const std::string& p) { link_to("/dev/zero", p); }, false},
    {"LinkToDevNull", [](const std::string& p) { link_to("/dev/null", p); }, false},
    {"Folder", [](const std::string& p) { ASSERT_TRUE(create_directories(p)); }, false},
    {"Missing", [](const std::string&) {}, false},
};

class ReadFileKinds : public ::testing::TestWithParam<FileCase> {};

// A FIFO with no writer would block an ordinary open for ever, and /dev/zero never ends: both
// must fail at once, like a missing file.
TEST_P(ReadFileKinds, OnlyRegularFilesWithinTheCapAreRead) {
    TempDir dir;
    const std::string path = dir / "file";
    GetParam().make(path);
    auto data = read_file(path, kCap);
    EXPECT_EQ(data.has_value(), GetParam().readable) << (data ? "read" : data.error().message);
    if (data) {
        EXPECT_EQ(*data, test::read_text_file(path));
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, ReadFileKinds, ::testing::ValuesIn(kFileCases),
                         [](const auto& tested) { return std::string(tested.param.label); });

TEST(ReadFile, TellsWhyAFileIsRefused) {
    TempDir dir;
    make_fifo(dir / "fifo");
    test::write_text_file(dir / "big", std::string(kCap + 1, 'x'));
    const auto fifo = read_file(dir / "fifo", kCap);
    const auto big = read_file(dir / "big", kCap);
    ASSERT_FALSE(fifo);
    ASSERT_FALSE(big);
    EXPECT_EQ(fifo.error().kind, ErrorKind::Io);
    EXPECT_EQ(fifo.error().message, "not a regular file");
    EXPECT_EQ(big.error().kind, ErrorKind::BadData);
    EXPECT_EQ(big.error().message, "larger than 1000 bytes");
}

// Cover cache files are written in place: a FIFO there must not block the job for ever, and a
// link must not carry the bytes into another file or a device.
TEST(WriteFile, OnlyRegularFilesAreWritten) {
    struct Case {
        const char* label;
        std::function<void(const std::string&)> make;
        bool written;
    };
    const Case cases[] = {
        {"missing", [](const std::string&) {}, true},
        {"regular", [](const std::string& p) { test::write_text_file(p, "an older and longer content"); }, true},
        {"fifo", make_fifo, false},
        {"link to a regular file",
         [](const std::string& p) {
             test::write_text_file(p + ".real", "kept");
             link_to(p + ".real", p);
         },
         false},
        {"link to /dev/null", [](const std::string& p) { link_to("/dev/null", p); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        const std::string path = dir / "cover.bin";
        c.make(path);
        EXPECT_EQ(write_file(path, "pixels").has_value(), c.written);
        if (c.written) {
            EXPECT_EQ(test::read_text_file(path), "pixels");
        }
        if (path_exists(path + ".real")) {
            EXPECT_EQ(test::read_text_file(path + ".real"), "kept");
        }
    }
}

TEST(StaleTempFiles, OnlyUnheldTemporaryFilesOfOurNamingGo) {
    TempDir dir;
    test::write_text_file(dir / ".wl-tmp-stale1", "partial");
    test::write_text_file(dir / ".wl-tmp-stale2", "");
    test::write_text_file(dir / "trending_cache.json", "{}");
    test::write_text_file(dir / "wl-tmp-lookalike", "x");
    make_fifo(dir / ".wl-tmp-fifo");
    ASSERT_TRUE(create_directories(dir / ".wl-tmp-folder"));
    ASSERT_TRUE(create_directories(dir / "sub"));
    test::write_text_file(dir / "sub/.wl-tmp-nested", "x");
    // A writer of this run still holds its temporary file.
    test::write_text_file(dir / ".wl-tmp-held", "writing");
    const int held = ::open((dir / ".wl-tmp-held").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);

    EXPECT_EQ(remove_stale_temp_files(dir.path()), 2u);
    ::close(held);

    for (const char* gone : {".wl-tmp-stale1", ".wl-tmp-stale2"}) EXPECT_FALSE(path_exists(dir / gone)) << gone;
    for (const char* kept : {"trending_cache.json", "wl-tmp-lookalike", ".wl-tmp-fifo", ".wl-tmp-folder",
                             "sub/.wl-tmp-nested", ".wl-tmp-held"}) {
        EXPECT_TRUE(path_exists(dir / kept)) << kept;
    }
    EXPECT_EQ(remove_stale_temp_files(dir / "missing"), 0u);
}

TEST(StaleTempFiles, ASweepNeverTakesAFileBeingWritten) {
    TempDir dir;
    // Sweeps run while files are written: every write still lands whole.
    for (int i = 0; i < 200; ++i) {
        const std::string content = "content " + std::to_string(i);
        ASSERT_TRUE(write_file_atomic(dir / "target", content));
        (void)remove_stale_temp_files(dir.path());
        ASSERT_EQ(test::read_text_file(dir / "target"), content);
    }
    size_t entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++entries;
    EXPECT_EQ(entries, 1u);
}

// A killed install leaves its download in the shared temporary folder: the next start removes this
// user's files of the download's naming there, links without following them, and nothing else.
TEST(FreshFiles, OnlyThisUsersFilesOfTheNamingGo) {
    TempDir dir;
    test::write_text_file(dir / "victim.txt", "precious");
    test::write_text_file(dir / "update_wavelark-Ab3xYz.zip", "partial download");
    test::write_text_file(dir / "update_wavelark-000000.zip", "");
    link_to(dir / "victim.txt", dir / "update_wavelark-LnK123.zip");
    std::vector<std::string> gone = {"update_wavelark-Ab3xYz.zip", "update_wavelark-000000.zip",
                                           "update_wavelark-LnK123.zip"};
    // Other names, and what is neither file nor link.
    std::vector<std::string> kept = {"victim.txt", "update_wavelark-Fifo01.zip", "update_wavelark-Dir001.zip"};
    make_fifo(dir / kept[1]);
    ASSERT_TRUE(create_directories(dir / kept[2]));
    for (const char* name : {"update_wavelark.zip", "update_wavelark-Ab3xY.zip", "update_wavelark-Ab3xYz7.zip",
                             "update_wavelark-Ab3x-z.zip", "update_wavelark-Ab3xYz.zip.part", "other-Ab3xYz.zip",
                             "update_wavelark-Ab3xYz"}) {
        test::write_text_file(dir / name, "someone else's");
        kept.push_back(name);
    }
    // Another user's file of the naming, where this test may give it away.
    const std::string others = "update_wavelark-Other1.zip";
    test::write_text_file(dir / others, "another user's download");
    (::lchown((dir / others).c_str(), 65534, 65534) == 0 ? kept : gone).push_back(others);

    EXPECT_EQ(remove_fresh_files_like(dir / "update_wavelark.zip"), gone.size());
    const auto present = [&](const std::string& name) {
        return std::filesystem::symlink_status(dir / name).type() != std::filesystem::file_type::not_found;
    };
    for (const auto& name : gone) EXPECT_FALSE(present(name)) << name;
    for (const auto& name : kept) EXPECT_TRUE(present(name)) << name;
    EXPECT_EQ(test::read_text_file(dir / "victim.txt"), "precious");
    EXPECT_EQ(remove_fresh_files_like(dir / "missing/update_wavelark.zip"), 0u);
}

// The download of a running install (another instance of the program) is held locked: a start's
// clean-up leaves it, and removes it once the install has let it go.
TEST(FreshFiles, ALockedDownloadStaysUntilItsInstallLetsItGo) {
    TempDir dir;
    const std::string model = dir / "update_wavelark.zip";
    std::optional<FreshFile> download(create_fresh_file_like(model).value());
    EXPECT_EQ(remove_fresh_files_like(model), 0u);
    EXPECT_TRUE(path_exists(download->path));
    download.reset();
    EXPECT_EQ(remove_fresh_files_like(model), 1u);
}

std::string nested(size_t depth, const std::string& inner = "") {
    return std::string(depth, '[') + inner + std::string(depth, ']');
}

struct JsonCase {
    const char* label;
    test::LazyText text;
    bool valid;
};

const JsonCase kJsonCases[] = {
    {"DepthAtTheLimit", [] { return nested(kMaxJsonDepth, "1"); }, true},
    {"ObjectsAtTheLimit",
     [] { return std::string(kMaxJsonDepth - 1, '[') + "{\"a\":1}" + std::string(kMaxJsonDepth - 1, ']'); }, true},
    {"OneLevelTooDeep", [] { return nested(kMaxJsonDepth + 1); }, false},
    {"ObjectOneLevelTooDeep", [] { return std::string(kMaxJsonDepth, '[') + "{}" + std::string(kMaxJsonDepth, ']'); },
     false},
    {"UnterminatedDeepOpening", [] { return std::string(1u << 20, '['); }, false},
    {"ManyShallowNestsAreFine",
     [] {
         std::string text = "[";
         for (int i = 0; i < 2000; ++i) text += nested(20, "\"some text of a title\"") + ",";
         return text + "0]";
     },
     true},
    {"TrailingText", "{} x", false},
    {"Empty", "", false},
};

class JsonBounds : public ::testing::TestWithParam<JsonCase> {};

TEST_P(JsonBounds, DeepDocumentsAreMalformed) {
    const std::string text = GetParam().text.text();
    auto parsed = parse_json_document(text);
    EXPECT_EQ(parsed.has_value(), GetParam().valid) << (parsed ? "parsed" : parsed.error().message);
    EXPECT_EQ(parse_json(text).has_value(), GetParam().valid);
}

INSTANTIATE_TEST_SUITE_P(Documents, JsonBounds, ::testing::ValuesIn(kJsonCases),
                         [](const auto& tested) { return std::string(tested.param.label); });

// Empty containers cost the tree far more than their text; past the budget a document is refused,
// while ordinary documents of the same size stay far inside it.
TEST(JsonBudget, CostlyTreesAreRefusedOrdinaryOnesKept) {
    std::string objects = "[";
    for (int i = 0; i < 1500000; ++i) objects += "{},";
    objects += "{}]";
    auto refused = parse_json_document(objects);
    ASSERT_FALSE(refused.has_value());
    EXPECT_NE(refused.error().message.find("budget"), std::string::npos) << refused.error().message;

    std::string entries = "{\"feed\":{\"entry\":[";
    for (int i = 0; i < 20000; ++i) {
        entries += R"({"im:name":{"label":"A song title of some length )" + std::to_string(i) +
                   R"("},"im:artist":{"label":"Artist"},"id":{"attributes":{"im:id":"1234567890"}},"link":[{"attributes":{"title":"Preview","href":"https://audio-ssl.itunes.apple.com/itunes-assets/AudioPreview/aa/bb/cc/mzaf_1234567890.plus.aac.p.m4a"}}]},)";
    }
    entries += "{}]}}";
    ASSERT_GT(entries.size(), objects.size());
    auto kept = parse_json_document(entries);
    ASSERT_TRUE(kept.has_value()) << kept.error().message;
    EXPECT_EQ((*kept)["feed"]["entry"].size(), 20001u);
}

TEST(JsonBounds, TheDepthErrorNamesTheLimitAndCallbacksStillSeeEvents) {
    auto deep = parse_json_document(nested(kMaxJsonDepth + 1));
    ASSERT_FALSE(deep.has_value());
    EXPECT_EQ(deep.error().message, "JSON nested deeper than 128 levels");

    int keys = 0;
    auto parsed = parse_json_document(R"({"a":{"b":1},"c":2})", [&keys](int, Json::parse_event_t event, Json&) {
        if (event == Json::parse_event_t::key) ++keys;
        return true;
    });
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(keys, 3);
    EXPECT_EQ((*parsed)["a"]["b"], 1);
}

}  // namespace
}  // namespace wavelark
