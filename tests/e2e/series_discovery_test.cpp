#include "data/data_fixtures.h"
#include "install.h"

#include <gtest/gtest.h>

namespace {

// The real program finds the series of the data folder at start-up, each with its events, and leaves
// out a series file that does not read and one that names a track nobody has.
TEST(SeriesDiscovery, TheShippedSeriesIsFoundWithItsEvents) {
    Install install;
    for (const char* file : {"tracks/tarnwick/desc", "tracks/tarnwick/terrain.hf",
                             "tracks/testbed/terrain.hf", "series/tarnwick_valley.series"})
        write_file(install.data / file, read_file(build_dir() + "/" + file));
    write_file(install.data / "series/broken.series", "\"Broken\" 2 Expert 20");
    std::string elsewhere = read_file(build_dir() + "/series/tarnwick_valley.series");
    elsewhere.replace(elsewhere.find("testbed"), 7, "nowhere");
    write_file(install.data / "series/elsewhere.series", elsewhere);

    RunResult r = run_korvane(one_frame({"--debug"}), install.env());
    EXPECT_EQ(r.status, 0) << r.err;
    std::string log = install.log();
    size_t series = log.find("series series/tarnwick_valley.series (Tarnwick Valley Championship)\n");
    ASSERT_NE(series, std::string::npos) << log;
    size_t first = log.find("  event tarnwick (Tarnwick Opener Moto 1)\n", series);
    size_t sprint = log.find("  event testbed (Testbed Sprint)\n", series);
    size_t last = log.find("  event tarnwick (Tarnwick Finale Moto 3)\n", series);
    EXPECT_NE(first, std::string::npos) << log;
    EXPECT_GT(sprint, first) << log;
    EXPECT_GT(last, sprint) << log;
    EXPECT_NE(log.find("Series series/broken.series could not be read\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Series series/elsewhere.series could not be read\n"), std::string::npos) << log;
}

} // namespace
