#include "data/data_fixtures.h"
#include "install.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// A file put in the data folder (or the home) and the line the program logs for what it found.
struct Discovered {
    const char* what;
    std::vector<std::pair<std::string, std::string>> files; // data-folder path, bytes
    const char* line;
};

// The real program finds tracks loose, packed in archives and with gzip-compressed descriptions,
// names them from the first line of their descriptions, and finds the demos of the home folder.
// Tracks are listed by display name, case ignored.
TEST(ContentDiscovery, TracksAndDemosAreFoundAndNamed) {
    Install install;
    std::string tarnwick = build_dir() + "/tracks/tarnwick/";
    const Discovered tracks[] = {
        {"a description with CRLF",
         {{"tracks/zeta/terrain.hf.gz", ""}, {"tracks/zeta/desc", "alpine\r\nsecond line\n"}},
         "tracks/zeta -> alpine\n"},
        {"a plain description", {}, "tracks/mini -> Mini Track\n"},
        {"a track packed in an archive",
         {{"tracks.saf", saf_bytes({{"tracks/packed/terrain.hf", ""},
                                    {"tracks/packed/desc", "Packed Valley\r\nsecond line\n"}})}},
         "tracks/packed -> Packed Valley\n"},
        {"the shipped track",
         {{"tracks/tarnwick/desc", read_file(tarnwick + "desc")},
          {"tracks/tarnwick/terrain.hf", read_file(tarnwick + "terrain.hf")}},
         "tracks/tarnwick -> Tarnwick\n"},
        {"no description", {{"tracks/nodesc/terrain.hf", ""}}, "tracks/nodesc -> tracks/nodesc\n"},
        {"a gzip-compressed description",
         {{"tracks/zipped/terrain.hf", ""},
          {"tracks/zipped/desc.gz", gzip_bytes("Zipped Ridge\n", {8, "", "desc", ""})}},
         "tracks/zipped -> Zipped Ridge\n"},
    };
    for (const Discovered& c : tracks)
        for (const auto& [path, bytes] : c.files)
            write_file(install.data / path, bytes);
    write_file(install.root() + "demos/race one.kvdemo", "");

    RunResult r = run_korvane(one_frame({"--debug"}), install.env());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("Can't find game data"), std::string::npos) << r.err;
    std::string log = install.log();
    size_t previous = 0;
    for (const Discovered& c : tracks) {
        size_t at = log.find(c.line);
        ASSERT_NE(at, std::string::npos) << c.what << "\n" << log;
        EXPECT_GT(at, previous) << c.what << " is out of order\n" << log;
        previous = at;
    }
    EXPECT_NE(log.find("demos/race one.kvdemo -> race one\n"), std::string::npos) << log;
}

} // namespace
