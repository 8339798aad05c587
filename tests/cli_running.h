#pragma once
// Running the built command-line program in tests: a temporary folder with a data folder in it,
// seeded from the shipped data bank, and the program run there with HOME there too, so nothing
// outside it is touched.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/model/json_file.h"
#include "temp_folder.h"

namespace sendrilo::testing {

namespace fs = std::filesystem;

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

inline std::string quoted(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

inline std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline void spit(const fs::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
}

// One parsed value per line; a line that does not parse fails the test.
inline std::vector<Json> json_lines(const std::string& text) {
    std::vector<Json> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        auto v = json_parse(line);
        EXPECT_TRUE(v) << line;
        if (v) out.push_back(*v);
    }
    return out;
}

inline Json seed_bank() {
    auto bank =
        json_parse(slurp(fs::path(SENDRILO_SOURCE_DIR) / "assets" / "data_bank_施肥(begin).txt"));
    EXPECT_TRUE(bank);
    return bank ? *bank : Json::object();
}

class CliFolder : public ::testing::Test {
  protected:
    const TempFolder temp;
    const fs::path root = temp.path();
    fs::path data;

    void SetUp() override {
        data = root / "data";
        bank(seed_bank());
    }

    void bank(const Json& b, const fs::path& folder = {}) {
        fs::path dir = folder.empty() ? data : folder;
        fs::create_directories(dir);
        spit(dir / "data_bank_施肥.txt", json_dump(b));
    }

    // The program on the data folder (or `folder`), its output kept.
    Outcome run(const std::vector<std::string>& args, const fs::path& folder = {}) {
        std::string cmd = "cd " + quoted(root.string()) + " && HOME=" + quoted(root.string()) +
                          " " + quoted(SENDRILO_CLI) + " --data-dir " +
                          quoted((folder.empty() ? data : folder).string());
        for (const auto& a : args) cmd += " " + quoted(a);
        cmd += " >" + quoted((root / "out.txt").string()) + " 2>" +
               quoted((root / "err.txt").string()) + " </dev/null";
        int raw = std::system(cmd.c_str());
        Outcome r;
        r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        r.out = slurp(root / "out.txt");
        r.err = slurp(root / "err.txt");
        return r;
    }
};

}  // namespace sendrilo::testing
