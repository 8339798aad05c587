// The desktop program's own options, answered without a display and without touching any data.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/databank/version.h"
#include "temp_folder.h"

namespace fs = std::filesystem;
using sendrilo::testing::TempFolder;

namespace {

// Quotes a string for the shell. A single quote inside closes the quoting, adds an escaped quote
// and opens it again: it's becomes 'it'\''s'.
std::string quoted(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

}  // namespace

TEST(DesktopProgram, HelpAndVersionAnswerWithoutADisplayAndStartNothing) {
    const TempFolder home;
    struct Case {
        const char* option;
        const char* starts;
    };
    for (const Case& c : {Case{"--help", "用法：sendrilo"}, Case{"-h", "用法：sendrilo"},
                          Case{"--version", "sendrilo " SENDRILO_VERSION "\n"}}) {
        const std::string out = (home.path() / "out.txt").string();
        // HOME is the temporary folder, so files the program makes there would show up in the last
        // check. A program that hangs is stopped after 20 seconds, and timeout's own exit status
        // then fails the test. Error output goes to the same file, so a warning printed ahead of
        // the answer fails the prefix check.
        const std::string cmd = "cd " + quoted(home.path().string()) +
                                " && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM HOME=" +
                                quoted(home.path().string()) + " timeout 20 " + quoted(SENDRILO_APP) +
                                " " + c.option + " >" + quoted(out) + " 2>&1 </dev/null";
        const int raw = std::system(cmd.c_str());
        // The exit status means something only if the shell ended normally.
        ASSERT_TRUE(WIFEXITED(raw)) << c.option;
        EXPECT_EQ(WEXITSTATUS(raw), 0) << c.option;
        std::stringstream text_in;
        text_in << std::ifstream(out).rdbuf();
        const std::string text = text_in.str();
        EXPECT_EQ(text.rfind(c.starts, 0), 0u) << c.option << ": " << text;
        // The output file lies in the folder that must be empty at the end.
        fs::remove(out);
    }
    // No data folder was made: the program did not start.
    EXPECT_TRUE(fs::is_empty(home.path()));
}
