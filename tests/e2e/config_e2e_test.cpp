/*
 * Writes a hand-made configuration into the shipped install, runs the real program for one frame,
 * then reads back the configuration it wrote at shutdown. The input mixes out-of-range values, a
 * CRLF line ending, an 80-character name and an unknown key. Each expected line shows a clamped or
 * completed value: fov 500 comes back as 170, minutes -3 as 0, map_scale 0.01 as 0.125 and
 * ground_texture_dim 100x100 as 64x64. Keys not written, such as roll_damping and throttle_key,
 * appear with their default values. Where no window can be made, the test is skipped instead of
 * failed.
 */
#include "install.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// The real program reads a prepared configuration and writes it back at shutdown, clamped.
TEST(ConfigEndToEnd, ReadAtStartAndWrittenBackClamped) {
    Install install(DataSet::Shipped);
    std::string root = install.root();
    write_file(root + "config", "fov=500\r\n"
                                "minutes=-3\n"
                                "name=" +
                                    std::string(80, 'n') +
                                    "\n"
                                    "map_scale=0.01\n"
                                    "ground_texture_dim=100x100\n"
                                    "record=Yes\n"
                                    "bike=crf250\n"
                                    "stability=50\n"
                                    "left_key=(0.1,0.9)joy 0 axis 0\n"
                                    "no_such_key=1\n");
    RunResult r = run_korvane(one_frame({}), install.env());
    std::string log = read_file(root + "lastlog.txt");
    std::string config = read_file(root + "config");
    // Only a missing xres line together with the window error means shutdown never wrote the file;
    // either alone still lets the checks run.
    if (config.find("xres=") == std::string::npos && log.find("Can't create window!") != std::string::npos)
        GTEST_SKIP() << "no window here, so no shutdown that writes the configuration";
    EXPECT_EQ(r.status, 0) << r.err;
    const char* expected[] = {
        "fov=170.000000\n",
        "minutes=0.000000\n",
        "map_scale=0.125000\n",
        "ground_texture_dim=64x64\n",
        "record=Yes\n",
        "bike=crf250(2008)\n",
        "stability=50.000000\n",
        "roll_damping=65.000000\n",
        "left_key=(0.100000,0.900000)joy 0 axis 0\n",
        "throttle_key=(k)x\n",
    };
    for (const char* line : expected)
        EXPECT_NE(config.find(line), std::string::npos) << line << config;
    // The 80-character name is cut to 63 characters.
    EXPECT_NE(config.find("name=" + std::string(63, 'n') + "\n"), std::string::npos) << config;
    EXPECT_EQ(config.find("no_such_key"), std::string::npos);
    // The CRLF ending of the first input line must not survive the rewrite.
    EXPECT_EQ(config.find('\r'), std::string::npos);
    // The rewrite goes through this temporary file, which must be gone once the run ends.
    EXPECT_FALSE(std::filesystem::exists(root + ".config.new"));
}

} // namespace
