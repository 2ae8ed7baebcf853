// The launcher against stand-in capture libraries: where it looks for the
// library, the texts it shows, the exports and version it insists on, and
// the program's exit codes.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "capture_launcher/launcher.h"
#include "capture_launcher/script.h"
#include "capture_launcher/tests/run_command.h"
#include "common/testing/scoped_cwd.h"
#include "common/testing/temp_dir.h"
#include "platform/registry/registry.h"
#include "platform/ui/constants.h"
#include "platform/ui/surface.h"
#include "platform/ui/testing/scripted_host.h"

namespace fs = std::filesystem;
namespace launcher = orva::launcher;
namespace reg = orva::reg;

namespace {

// Only the file name of the entry is joined to the folder. Joining an absolute path with / would
// drop the left side, and the copy would be aimed at its own source.
fs::path dir_path(const orva::testing::TempDir& dir, const fs::directory_entry& entry) {
    return dir.path() / entry.path().filename();
}

// A variant is a folder, not a file: the library in it keeps its real name, libTessmarCore.so, so
// the launcher's ordinary search finds it there.
std::string Fake(const std::string& variant) {
    return std::string(LAUNCHER_FAKES_DIR) + "/" + variant;
}

// One row of the table below: what the two search places hold and what the launcher must do about
// it. Rows are fixed before any temporary folder exists, so a text that needs the folder's path
// writes EMPTY in its place.
struct LoadCase {
    const char* name;
    const char* own;       // fake variant in the launcher's folder, "" for none
    const char* registry;  // "-": no key; "": a key naming an empty folder; else a variant
    bool loads;
    int exitCode;
    const char* caption;  // the message box, "" for none
    // Each must occur somewhere in the box's text. The first is also handed to the host exactly as
    // written, before EMPTY is replaced, so a text with that placeholder belongs later in the
    // list.
    std::vector<std::string> texts;
};

class LauncherLoad : public ::testing::TestWithParam<LoadCase> {};

// The current directory is set to a folder with a loadable library for every case, so the cases
// that expect kExitNoLibrary would fail if the launcher ever searched there.
TEST_P(LauncherLoad, FindsChecksAndStartsTheLibrary) {
    const LoadCase& c = GetParam();
    orva::testing::TempDir dir;
    // The store is backed by a file in the test's own folder, so the "-" cases start with no
    // install key, whatever the machine has.
    reg::ScopedStore store(dir.File("registry"));
    const std::string empty = dir.File("empty");
    fs::create_directory(empty);
    if (std::string(c.registry) != "-") {
        reg::Key key;
        ASSERT_EQ(reg::Key::Create(reg::Hive::LocalMachine, launcher::kInstallKey, key),
                  reg::Status::Ok);
        // The first character decides: a terminating zero means the string is "", and the key then
        // names a folder that exists but holds no library. That is a different failure from having
        // no key at all.
        const std::string folder = *c.registry ? Fake(c.registry) : empty;
        ASSERT_EQ(key.SetString(launcher::kInstallValue, folder), reg::Status::Ok);
    }
    // A library in the current directory is never taken.
    orva::testing::ScopedCwd cwd(Fake("ok"));
    // Without a variant the launcher's own folder is the empty one, so the search has to go on to
    // the registry.
    const std::string own = *c.own ? Fake(c.own) : empty;

    orva::ui::testing::ScriptedHost host;
    // The expectation is set before the app runs, since the box is answered while
    // TessmarAppInitInstance is still working. Cases without a caption expect no box.
    if (*c.caption) {
        std::string text = c.texts.empty() ? "" : c.texts.front();
        host.ExpectMessageBox(c.caption, text, orva::ui::IDOK);
    }
    launcher::TessmarApp app(own);
    EXPECT_EQ(app.TessmarAppInitInstance(), c.exitCode);
    const auto seen = host.Seen();
    // Exactly one box, or none. This is an ASSERT because seen[0] is read below.
    ASSERT_EQ(seen.size(), *c.caption ? 1U : 0U);
    if (*c.caption) {
        EXPECT_EQ(seen[0].type, orva::ui::MB_OK | orva::ui::MB_ICONERROR);
        for (const auto& t : c.texts) {
            std::string want = t;
            // Replaces each EMPTY with the real path, so "EMPTY/libOrvaDriver.so" is compared as a
            // full path inside the temporary folder.
            for (std::size_t at; (at = want.find("EMPTY")) != std::string::npos;)
                want.replace(at, 5, empty);
            EXPECT_NE(seen[0].text.find(want), std::string::npos) << seen[0].text << "\n" << want;
        }
        // rfind with position 0 can match only at the start, so this checks that the text begins
        // with the introduction, not merely that it contains it.
        EXPECT_EQ(
            seen[0].text.rfind("The Tessmar Application is part of the Tessmar Suite.\n\n", 0), 0U);
        EXPECT_NE(seen[0].text.find("web at www.corvanta.com."), std::string::npos);
    }
}

// A refused version and a missing export share one caption, while a failing Load is reported like
// a library that was not found; the exit code is kExitNoLibrary for all of them. The lambda at the
// end turns the row's name into the test's name, so names must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, LauncherLoad,
    ::testing::Values(
        // Its own folder first: the registry (naming a refused library) is not read.
        LoadCase{"OwnFolder", "ok", "old", true, launcher::kExitRan, "", {}},
        LoadCase{"NoneAndNoKey",
                 "",
                 "-",
                 false,
                 launcher::kExitNoLibrary,
                 "Trouble loading Tessmar DLLs",
                 {"Unfortunately, some required files could not be found.  The suite\n"}},
        LoadCase{"KeyNamesAFolderWithoutIt",
                 "",
                 "",
                 false,
                 launcher::kExitNoLibrary,
                 "Trouble loading Tessmar DLLs",
                 {"One of these two required files could not be found:\n\n",
                  "EMPTY/libTessmarCore.so\nEMPTY/libOrvaDriver.so\n"}},
        LoadCase{"InstalledFolderFromTheKey", "", "ok", true, launcher::kExitRan, "", {}},
        LoadCase{"OldVersion",
                 "old",
                 "-",
                 false,
                 launcher::kExitNoLibrary,
                 "Incompatible file versions",
                 {"The version of this component is incompatible with other files\n"}},
        LoadCase{"AnExportMissing",
                 "nowait",
                 "-",
                 false,
                 launcher::kExitNoLibrary,
                 "Incompatible file versions",
                 {"incompatible"}},
        LoadCase{"LoadFails",
                 "noload",
                 "-",
                 false,
                 launcher::kExitNoLibrary,
                 "Trouble loading Tessmar DLLs",
                 {"One of these two required files could not be found:"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The program itself, copied beside a stand-in library and the ui.
class LauncherProgram : public ::testing::Test {
protected:
    void SetUp() override {
        for (const auto& from : {std::string(TESSMAR_APP_PATH), std::string(ORVA_UI_PATH),
                                 Fake("ok") + "/libTessmarCore.so"})
            fs::copy_file(from, dir_.path() / fs::path(from).filename());
    }
    // The exit code and everything the program wrote.
    int Run(const std::string& arguments, std::string& output) {
        return Run("", arguments, output);
    }
    // The same with more environment (VAR=value ...).
    int Run(const std::string& environment, const std::string& arguments, std::string& output) {
        // The assignments stand before the program's name so that they apply to this one command.
        // The registry file lies in the test's folder, and 2>&1 puts error messages into the same
        // output that the tests search. Arguments are not quoted here, so blanks separate them.
        const std::string command = environment + " ORVA_REGISTRY_FILE=" + dir_.File("registry") +
                                    " " + dir_.File("TessmarApp") + " " + arguments + " 2>&1";
        return launcher::testing::RunCommand(command, output);
    }
    orva::testing::TempDir dir_;
};

TEST_F(LauncherProgram, WithoutAWindowSystemOrScriptItSaysSoAndExits2) {
    std::string output;
    EXPECT_EQ(Run("", output), launcher::kExitNoWindows);
    EXPECT_NE(output.find("needs a window system"), std::string::npos) << output;
    EXPECT_NE(output.find("--script FILE"), std::string::npos) << output;
}

TEST_F(LauncherProgram, AScreenshotNeedsRealWindows) {
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before the program reads it.
    std::ofstream(dir_.File("empty.script")) << "# nothing to do\n";
    // Tried without and with a script, because a script alone is enough to run headless and must
    // not make the screenshot acceptable.
    for (const std::string& arguments :
         {"--screenshot " + dir_.File("shot.png"),
          "--script " + dir_.File("empty.script") + " --screenshot " + dir_.File("shot.png")}) {
        std::string output;
        EXPECT_EQ(Run("ORVA_UI=headless", arguments, output), launcher::kExitNoWindows) << output;
        EXPECT_NE(output.find("needs a window system"), std::string::npos) << output;
        // The refusal must leave no file behind. Both rounds name the same file, so the second
        // check also depends on the first round having written nothing.
        EXPECT_FALSE(fs::exists(dir_.File("shot.png")));
    }
}

TEST_F(LauncherProgram, AnEmptyScriptRunsUntilTheMainWindowCloses) {
    std::ofstream(dir_.File("empty.script")) << "# nothing to do\n";
    std::string output;
    EXPECT_EQ(Run("--script " + dir_.File("empty.script"), output), launcher::kExitRan) << output;
    EXPECT_NE(output.find("TessmarApp: exit 0"), std::string::npos) << output;
}

TEST_F(LauncherProgram, AScriptThatCannotBeReadEndsWith3) {
    std::ofstream(dir_.File("bad.script")) << "wait-window\n";
    std::string output;
    EXPECT_EQ(Run("--script " + dir_.File("bad.script"), output), launcher::kExitScriptFailed);
    EXPECT_NE(output.find("line 1: wrong number of words for wait-window"), std::string::npos)
        << output;
    // This file was never created: a script that cannot be opened ends with the same code as one
    // that cannot be parsed.
    EXPECT_EQ(Run("--script " + dir_.File("missing.script"), output), launcher::kExitScriptFailed);
}

// Reads a one-strip-per-row grey TIFF of 8 or 16 bits per sample.
bool ReadGreyTiff(const std::string& path, int& width, int& height, int& bits,
                  std::vector<std::uint16_t>& samples) {
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    // The output arguments are left untouched on this path, so callers must test the result before
    // using them.
    if (tif == nullptr) return false;
    std::uint32_t w = 0, h = 0;
    std::uint16_t b = 0, spp = 1;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
    TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &b);
    // The samples-per-pixel tag may be absent from a grey file; the defaulted call then supplies
    // 1. A missing depth tag instead leaves b at 0, which the next check refuses.
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
    bool ok = spp == 1 && (b == 8 || b == 16) && w > 0 && h > 0;
    std::vector<std::uint8_t> row(static_cast<std::size_t>(TIFFScanlineSize(tif)));
    samples.assign(static_cast<std::size_t>(w) * h, 0);
    // ok is part of both loop conditions, so the first row that cannot be read ends the loop and
    // the function returns false.
    for (std::uint32_t y = 0; ok && y < h; ++y) {
        ok = TIFFReadScanline(tif, row.data(), y) == 1;
        for (std::uint32_t x = 0; ok && x < w; ++x) {
            std::uint16_t v = row[x];
            // A 16-bit sample takes two bytes: x = 3 is read from bytes 6 and 7. libtiff has
            // already put them in the machine's byte order, and memcpy avoids an unaligned read
            // from the byte buffer.
            if (b == 16) std::memcpy(&v, &row[2 * x], 2);
            samples[static_cast<std::size_t>(y) * w + x] = v;
        }
    }
    TIFFClose(tif);
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    bits = b;
    return ok;
}

// A file that cannot be opened gives an empty list, which the caller's size check then reports. A
// newline at the end of the file adds no empty entry.
std::vector<std::string> Lines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The demonstration script through the real capture library, management
// layer and FireWire child against a simulated camera.
TEST(LauncherDemo, PreviewsSnapsSavesAndExits) {
    orva::testing::TempDir dir;
    for (const auto& entry : fs::directory_iterator(TESSMAR_E2E_DIR)) {
        if (entry.path().extension() == ".so") fs::copy_file(entry.path(), dir_path(dir, entry));
    }
    fs::copy_file(TESSMAR_APP_PATH, dir.path() / "TessmarApp");
    fs::copy_file(TESSMAR_CORE_PATH, dir.path() / "libTessmarCore.so");
    const std::string streamLog = dir.File("stream.log");
    std::ofstream(dir.File("cameras.conf"))
        << "[camera]\nnode = 0\nmodel = 13\nstream_log = " << streamLog << "\n";
    const std::string out = dir.File("out");
    fs::create_directory(out);
    // The script's relative paths are taken in the --out folder, which is where preview.png,
    // snap1.png and snap1.tif are looked for below.
    const std::string command = "ORVA_SIM_CONFIG=" + dir.File("cameras.conf") +
                                " ORVA_REGISTRY_FILE=" + dir.File("registry") +
                                " ORVA_DEBUG_OUTPUT=none " + dir.File("TessmarApp") + " --script " +
                                TESSMAR_DEMO_SCRIPT + " --out " + out + " 2>&1";
    std::string output;
    const int code = launcher::testing::RunCommand(command, output);
    // A process exit code lies between 0 and 255, so -1 can only come from RunCommand itself, and
    // there is no use in checking the rest.
    ASSERT_NE(code, -1) << output;
    EXPECT_EQ(code, launcher::kExitRan) << output;
    // Every step is named, and what the newcomer reads is there.
    for (const char* line :
         {"wait-window Tessmar: ok", "command 32774: ok", "wait-window Camera Settings: ok",
          "Preview: ", " frames of 1392 x 1040 drawn", "wait-frames 10 Preview: ok",
          "save-surface Preview preview.png: ok", "command 32771: ok", "wait-window Snap 1: ok",
          "save-surface Snap 1 snap1.png: ok", "answer-save snap1.tif kind=displayed align=msb: ok",
          "command 32773 Snap 1: ok", "/snap1.tif (as displayed, MSB aligned)",
          "expect-title Snap 1 snap1.tif: ok", "command 32787: ok", "TessmarApp: exit 0"})
        EXPECT_NE(output.find(line), std::string::npos) << line << "\n" << output;

    // The preview shows the simulated test pattern, whose level is
    // (3X + 5Y + 7 frame) mod 256 on a mono camera: a point 5 columns on has
    // the level of the point 3 rows down, whatever the scaling to 8 bits.
    orva::ui::Surface preview;
    ASSERT_TRUE(orva::ui::LoadPng(out + "/preview.png", preview));
    // The loops below look 5 columns and 3 rows ahead; a smaller picture would give them nothing
    // to compare.
    ASSERT_GT(preview.Width(), 5);
    ASSERT_GT(preview.Height(), 3);
    // A picture of a single colour would satisfy the equality test, so differences between
    // neighbouring columns are counted as well and at least one is required.
    int varied = 0;
    for (int y = 0; y + 3 < preview.Height(); y += 7) {
        for (int x = 0; x + 5 < preview.Width(); x += 11) {
            // Five columns add 3 x 5 = 15 to the level and three rows add 5 x 3 = 15, so both
            // points carry the same level within one frame.
            ASSERT_EQ(preview.Pixel(x + 5, y), preview.Pixel(x, y + 3)) << x << "," << y;
            const orva::ui::COLORREF c = preview.Pixel(x, y);
            ASSERT_EQ(orva::ui::GetRValue(c), orva::ui::GetGValue(c));
            varied += preview.Pixel(x + 1, y) != c;
        }
    }
    EXPECT_GT(varied, 0);

    // The saved snapshot is what its window shows: the window's surface is a
    // part of the saved image. The camera's 12-bit samples are saved aligned
    // to the top bit of 16; the window shows a sample v as round(v x 255 /
    // 4095), which is not simply the saved sample's upper byte.
    orva::ui::Surface shown;
    ASSERT_TRUE(orva::ui::LoadPng(out + "/snap1.png", shown));
    int width = 0, height = 0, bits = 0;
    std::vector<std::uint16_t> saved;
    ASSERT_TRUE(ReadGreyTiff(out + "/snap1.tif", width, height, bits, saved));
    EXPECT_EQ(width, 1392);
    EXPECT_EQ(height, 1040);
    ASSERT_EQ(bits, 16);
    // Shifting right by 4 recovers the 12-bit sample, and adding 4095 / 2 = 2047 before the
    // division rounds to nearest. A saved 240 gives v = 15, then (3825 + 2047) / 4095 = 1, where
    // the upper byte would be 0.
    const auto savedAt = [&](int x, int y) {
        const int v = saved[static_cast<std::size_t>(y) * width + x] >> 4;
        return (v * 255 + 4095 / 2) / 4095;
    };
    const auto shownAt = [&](int x, int y) { return orva::ui::GetRValue(shown.Pixel(x, y)); };
    // The part of the image that the window shows is not known here, so every offset at which the
    // surface fits inside the image is tried until one matches. A surface larger than the image
    // leaves found false.
    bool found = false;
    for (int oy = 0; !found && oy + shown.Height() <= height; ++oy) {
        for (int ox = 0; !found && ox + shown.Width() <= width; ++ox) {
            bool same = true;
            // Only every 37th row and 29th column are compared, and the first difference rejects
            // the offset, which keeps the search over so many offsets affordable.
            for (int y = 0; same && y < shown.Height(); y += 37) {
                for (int x = 0; same && x < shown.Width(); x += 29)
                    same = savedAt(ox + x, oy + y) == shownAt(x, y);
            }
            found = same;
        }
    }
    EXPECT_TRUE(found) << "the snapshot window's picture is not part of snap1.tif";
    fs::copy(dir.path(), "/tmp/keep-" + std::to_string(::getpid()) + (found ? "-ok" : "-bad"),
             fs::copy_options::recursive);

    // Streaming started for the live preview, stopped and started again
    // around the snap, and stopped at Exit.
    const std::vector<std::string> stream = Lines(streamLog);
    // Two pairs at least: start for the preview, stop before the snap, start after it, stop at
    // Exit.
    ASSERT_GE(stream.size(), 4U);
    // Even entries must begin with "start" and odd ones with "stop", so two starts in a row fail.
    // Only the beginning is compared, as a line may carry more text.
    for (std::size_t i = 0; i < stream.size(); ++i)
        EXPECT_EQ(stream[i].rfind(i % 2 == 0 ? "start" : "stop", 0), 0U) << i << ": " << stream[i];
    EXPECT_EQ(stream.back(), "stop");

    // The camera was closed and its settings saved beside the library.
    std::ifstream settings(dir.File("settings.ini"));
    std::string first;
    std::getline(settings, first);
    // A missing file also leaves the string empty and is caught here, before front() is called,
    // which needs at least one character.
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first.front(), '[') << first;
}

TEST(LauncherScript, ParsesStepsWordsAndQuotes) {
    std::vector<launcher::ScriptStep> steps;
    std::string error;
    // The third line ends in \r\n and the others in \n, so the checks below also show that a
    // carriage return does not end up in the last word.
    ASSERT_TRUE(launcher::ParseScript(
        "# comment\n\nwait-window Tessmar\r\nanswer-message \"Save changes?\" Yes\n"
        "answer-save /tmp/a.tif kind=displayed align=msb\n",
        steps, error))
        << error;
    ASSERT_EQ(steps.size(), 3U);
    EXPECT_EQ(steps[0].line, 3);
    EXPECT_EQ(steps[0].args, std::vector<std::string>{"Tessmar"});
    EXPECT_EQ(steps[1].args, (std::vector<std::string>{"Save changes?", "Yes"}));
    // The path and the two key=value words; the verb is held apart and not counted.
    EXPECT_EQ(steps[2].args.size(), 3U);

    struct Bad {
        const char* text;
        const char* error;
    };
    for (const Bad& bad : {Bad{"jump 3\n", "line 1: unknown step \"jump\""},
                           Bad{"\nclose\n", "line 2: wrong number of words for close"},
                           Bad{"close \"main\n", "line 1: a quote is not closed"},
                           Bad{"answer-save a.tif kind=raw align=middle\n",
                               "line 1: unknown choice \"align=middle\""}}) {
        EXPECT_FALSE(launcher::ParseScript(bad.text, steps, error)) << bad.text;
        // The same string serves all the calls and is compared whole, so each failure must replace
        // the earlier message, not add to it.
        EXPECT_EQ(error, bad.error);
    }
    EXPECT_EQ(launcher::ButtonId("Yes"), orva::ui::IDYES);
    // Digits are taken as the button's number itself, and a word that is neither a known name nor
    // a number gives 0.
    EXPECT_EQ(launcher::ButtonId("7"), 7);
    EXPECT_EQ(launcher::ButtonId("Maybe"), 0);
}

}  // namespace
