/*
 * Tests the setup files a player saves and loads by name under the home folder's setups folder.
 * Writing takes the bike setup keys from g_settings. Reading sets g_settings from the file and
 * also fills the simulation's record in g_setup_menu. The tests also cover refused names, failed
 * writes, listing, old bike names and the bike graphics lists a bike line rebuilds. These settings
 * are globals, so the fixture resets them before and after every test and no test sees another's
 * values.
 */
#include "base/messages.h"
#include "game/settings.h"
#include "game/setups.h"
#include "render/texture_manager.h"
#include "sim/bike_info.h"
#include "sim/setup.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

struct SetupFiles : ::testing::Test {
    // Gives the home and data roots that each test's files go under; setups() adds the setups
    // folder to the home root.
    TestHome home;
    void SetUp() override {
        settings_reset();
        messages_clear();
        // Reading a setup writes into this record, and several tests check that it follows the
        // file, so it starts empty each time.
        g_setup_menu = SetupMenu{};
    }
    void TearDown() override {
        settings_reset();
        g_setup_menu = SetupMenu{};
    }
    std::string setups() const { return home.home_root() + "setups/"; }
    // Scans the first eight message lines, because the report the test looks for need not be the
    // newest line.
    bool message_contains(const char* text) const {
        for (int i = 0; i < 8; ++i)
            if (std::string(message_line(i)).find(text) != std::string::npos) return true;
        return false;
    }
};

TEST_F(SetupFiles, WriteAndReadBackTheBikeSetup) {
    setting_read(*setting_find("bike"), "kx125");
    g_settings.name = "Ada";
    g_settings.stability = 30;
    g_settings.roll_damping = 12;
    g_settings.stop_wheelies = 2;
    g_settings.shock_preload_adjustment = 71;
    g_settings.rider_mass_distribution = 0.45;
    g_settings.fov = 90; // not part of the setup
    // Trailing spaces and the tab are trimmed from the name, so the file is called plain "fast".
    ASSERT_TRUE(setup_file_write("fast  \t"));
    ASSERT_TRUE(file_exists(setups() + "fast"));
    std::string file = read_file(setups() + "fast");
    // rfind from position 0 returning 0 means the file begins with the bike line.
    EXPECT_EQ(file.rfind("bike=kx125\n", 0), 0u) << file;
    EXPECT_EQ(file.find("fov="), std::string::npos);
    EXPECT_EQ(file.find("_key="), std::string::npos);

    // Clears g_settings so every value checked below must come from the file.
    settings_reset();
    ASSERT_TRUE(setup_file_read("fast "));
    EXPECT_EQ(settings_bike_name(), "kx125");
    EXPECT_EQ(g_settings.name, "Ada");
    EXPECT_EQ(g_settings.stability, 30);
    EXPECT_EQ(g_settings.roll_damping, 12);
    EXPECT_EQ(g_settings.stop_wheelies, 2);
    // 110 is the value settings_reset leaves; fov was never written, so reading cannot change it.
    EXPECT_EQ(g_settings.fov, 110);
    // The simulation's setup record follows the file.
    EXPECT_FLOAT_EQ(g_setup_menu.roll_damping, 12);
    EXPECT_FLOAT_EQ(g_setup_menu.shock_preload_adjustment, 71);
    EXPECT_FLOAT_EQ(g_setup_menu.rider_mass_distribution, 0.45f);
    EXPECT_EQ(g_setup_menu.stop_wheelies, 2);
}

// A new player's setup file, byte for byte: every key of the bike setup in its fixed order, numbers
// as "%f", choices by their option text (the texture lists are empty until textures are found).
TEST_F(SetupFiles, NewPlayersSetupIsWrittenExactly) {
    // Empty texture option lists make each texture line's value empty, which keeps the expected
    // text fixed.
    for (const char* key : {"rider_texture", "head_texture", "bike_texture", "wheel_texture"})
        settings_set_options(key, {});
    settings_reset(); // forgets the texts the emptied lists held
    ASSERT_TRUE(setup_file_write("new"));
    EXPECT_EQ(read_file(setups() + "new"), std::string("bike=450sxf(2016)\n"
                                                       "name=Tovrik\n"
                                                       "number=999\n"
                                                       "rider_texture=\n"
                                                       "head_texture=\n"
                                                       "bike_texture=\n"
                                                       "wheel_texture=\n"
                                                       "stability=100.000000\n"
                                                       "leveling=20.000000\n"
                                                       "roll_damping=60.000000\n"
                                                       "roll_limit_angle=45.000000\n"
                                                       "roll_limit_factor=10.000000\n"
                                                       "steering_damping=45.000000\n"
                                                       "steering_strength=75.000000\n"
                                                       "max_steering_force=400.000000\n"
                                                       "direct_steering=1.000000\n"
                                                       "slow_damping_speed=40.000000\n"
                                                       "slow_damping_factor=2.000000\n"
                                                       "land_damping_falloff=0.250000\n"
                                                       "land_damping_factor=2.000000\n"
                                                       "full_lock_speed=10.000000\n"
                                                       "restricted_lock_speed=50.000000\n"
                                                       "restricted_lock=7.500000\n"
                                                       "arcade=Yes\n"
                                                       "front_brake=Antilock\n"
                                                       "rear_brake=Normal\n"
                                                       "stop_wheelies=No\n"
                                                       "auto_shift=Yes\n"
                                                       "auto_dab=Yes\n"
                                                       "auto_align=Yes\n"
                                                       "sticky_dab=No\n"
                                                       "reverse_steering=Yes\n"
                                                       "lean_indicator=Yes\n"
                                                       "auto_clutch_rpms=5000.000000\n"
                                                       "brake_torque=250.000000\n"
                                                       "rear_brake_torque=250.000000\n"
                                                       "max_dab_speed=20.000000\n"
                                                       "front_sprocket_adjustment=0.000000\n"
                                                       "rear_sprocket_adjustment=0.000000\n"
                                                       "fork_compression_adjustment=50.000000\n"
                                                       "fork_slow_compression_adjustment=50.000000\n"
                                                       "fork_rebound_adjustment=50.000000\n"
                                                       "fork_slow_rebound_adjustment=50.000000\n"
                                                       "fork_spring_rate_adjustment=50.000000\n"
                                                       "fork_preload_adjustment=50.000000\n"
                                                       "fork_oil_level_adjustment=50.000000\n"
                                                       "shock_compression_adjustment=50.000000\n"
                                                       "shock_slow_compression_adjustment=50.000000\n"
                                                       "shock_rebound_adjustment=50.000000\n"
                                                       "shock_slow_rebound_adjustment=50.000000\n"
                                                       "shock_spring_rate_adjustment=50.000000\n"
                                                       "shock_preload_adjustment=50.000000\n"
                                                       "rider_yspring=50.000000\n"
                                                       "rider_ydamping=50.000000\n"
                                                       "rider_zspring=50.000000\n"
                                                       "rider_zdamping=50.000000\n"
                                                       "rider_mass_distribution=0.330000\n"));
}

// Every knob of the setup table, moved off its default in a file, reaches the simulation's record.
TEST_F(SetupFiles, EveryKnobTravelsFromTheFileToTheSimulation) {
    // Builds a file with one line per knob, each set away from its default: a number at one step
    // below its maximum, a choice at its last option.
    std::string file;
    for (const SetupKnob& knob : setup_knobs()) {
        if (knob.key == std::string("stability")) continue; // a level that sets other knobs
        if (knob.number)
            file += std::string(knob.key) + "=" + std::to_string(knob.maximum - knob.step) + "\n";
        else
            file += std::string(knob.key) + "=" + knob.options.back() + "\n";
    }
    write_file(setups() + "every", file);
    ASSERT_TRUE(setup_file_read("every"));
    for (const SetupKnob& knob : setup_knobs()) {
        if (knob.key == std::string("stability")) continue;
        if (knob.number)
            EXPECT_DOUBLE_EQ(g_setup_menu.*knob.number, knob.maximum - knob.step) << knob.key;
        else
            EXPECT_EQ(g_setup_menu.*knob.choice, static_cast<int>(knob.options.size()) - 1) << knob.key;
    }
}

TEST_F(SetupFiles, ReaderTakesOnlySetupKeys) {
    // Only roll_damping and sticky_dab are setup keys; fov, xres and laps must be skipped.
    write_file(setups() + "mixed", "fov=20\nxres=1\nroll_damping=12\nsticky_dab=Yes\nlaps=3\n");
    ASSERT_TRUE(setup_file_read("mixed"));
    // 110, 640 and 5 are the values SetUp's settings_reset leaves, so the three lines that are not
    // setup keys changed nothing.
    EXPECT_EQ(g_settings.fov, 110);
    EXPECT_EQ(g_settings.xres, 640);
    EXPECT_EQ(g_settings.laps, 5);
    EXPECT_EQ(g_settings.roll_damping, 12);
    EXPECT_EQ(g_settings.sticky_dab, ChoiceYes);
}

TEST_F(SetupFiles, MissingFileChangesNothing) {
    g_settings.roll_damping = 33;
    // A name with no file returns false and leaves the current settings as they were.
    EXPECT_FALSE(setup_file_read("nothing here"));
    EXPECT_EQ(g_settings.roll_damping, 33);
}

// No setup name reaches outside the setups folder.
TEST_F(SetupFiles, NamesOutsideTheFolderAreRefused) {
    // Covers empty and blank names, the dot names, path separators of both kinds, an absolute
    // path, a leading dot, a control character and a tab.
    const char* names[] = {"",       "   ",  "..",    ".",       "../config", "a/b",
                           "/tmp/x", "a\\b", "..\\x", ".hidden", "tab\tin",   "\x7f"};
    // A file that "../config" would reach from the setups folder; it is checked below to stay
    // unchanged.
    write_file(home.home_root() + "config", "fov=20\n");
    // One character over the limit, so exactly the maximum is not tested here.
    std::string long_name(k_setup_name_max + 1, 'n');
    std::vector<std::string> all(std::begin(names), std::end(names));
    all.push_back(long_name);
    for (const std::string& name : all) {
        messages_clear();
        EXPECT_FALSE(setup_file_write(name.c_str())) << name;
        EXPECT_TRUE(message_contains("Bad setup name")) << name;
        messages_clear();
        EXPECT_FALSE(setup_file_read(name.c_str())) << name;
        EXPECT_TRUE(message_contains("Bad setup name")) << name;
    }
    EXPECT_EQ(read_file(home.home_root() + "config"), "fov=20\n");
    EXPECT_EQ(g_settings.fov, 110);
    // No refused write left a file behind in the setups folder.
    EXPECT_TRUE(setup_files_list().empty());
    // Dots inside a name are fine.
    EXPECT_TRUE(setup_file_write("v1.2..final"));
    EXPECT_TRUE(file_exists(setups() + "v1.2..final"));
}

TEST_F(SetupFiles, FailedWriteKeepsTheOldFileAndReports) {
    write_file(setups() + "keep", "roll_damping=1\n");
    // A folder takes the name ".keep.new", which the write needs, so the write fails, and the old
    // "keep" must keep its contents.
    std::filesystem::create_directories(setups() + ".keep.new");
    EXPECT_FALSE(setup_file_write("keep"));
    EXPECT_TRUE(message_contains("Can't write setup"));
    EXPECT_EQ(read_file(setups() + "keep"), "roll_damping=1\n");

    // The setups folder is a file: nothing can be written below it.
    TestHome other;
    write_file(other.home_root() + "setups", "");
    messages_clear();
    EXPECT_FALSE(setup_file_write("any"));
    EXPECT_TRUE(message_contains("Can't write setup"));
}

// The list merges the home and data setups folders. It is sorted with duplicates removed, so "a"
// appears once. It leaves out the hidden ".a.new" and the subfolder, and shows "c.gz" as "c".
TEST_F(SetupFiles, ListFindsSetupsInHomeAndData) {
    write_file(setups() + "b", "");
    write_file(setups() + "a", "");
    write_file(setups() + ".a.new", "");
    std::filesystem::create_directories(setups() + "folder");
    write_file(home.data_root() + "setups/c.gz", "");
    write_file(home.data_root() + "setups/a", "");
    EXPECT_EQ(setup_files_list(), (std::vector<std::string>{"a", "b", "c"}));
}

// One bike line value and the bike name it should load as.
struct BikeLine {
    const char* value;
    const char* bike;
};

TEST_F(SetupFiles, OldBikeNamesAreMapped) {
    // Names without a year map to their 2008 model, and names with a year stay as they are. The
    // match is case-sensitive: "CRF250" is not known, so the default bike remains.
    const BikeLine cases[] = {
        {"crf250", "crf250(2008)"}, {"kx250f", "kx250f(2008)"},       {"rmz250", "rmz250(2008)"},
        {"yz250f", "yz250f(2008)"}, {"crf250(2016)", "crf250(2016)"}, {"CRF250", "450sxf(2016)"},
    };
    for (const BikeLine& c : cases) {
        // Reset each time so an unknown name shows the default bike, not the one the previous case
        // loaded.
        settings_reset();
        write_file(setups() + "bike", std::string("bike=") + c.value + "\n");
        ASSERT_TRUE(setup_file_read("bike"));
        EXPECT_EQ(settings_bike_name(), c.bike) << c.value;
    }
}

// Choosing a bike lists its own graphics and starts at the first; a graphics line that follows in
// the file chooses again.
TEST_F(SetupFiles, BikeLineRebuildsTheBikeGraphics) {
    const BikeInfo* kx = bike_info_by_name("kx125");
    ASSERT_NE(kx, nullptr);
    // Adds a "blue" graphics variant for the kx125 bike texture in the data folder.
    write_file(home.data_root() + texture_variant_prefix(kx->bike_texture) + "blue.png", "");
    Setting* graphics = setting_find("bike_texture");
    // Same two lines in both orders. In g1 the bike line comes last, rebuilds the list and resets
    // the choice to "default". In g2 the graphics line follows and picks "blue".
    write_file(setups() + "g1", "bike_texture=blue\nbike=kx125\n");
    write_file(setups() + "g2", "bike=kx125\nbike_texture=blue\n");
    ASSERT_TRUE(setup_file_read("g1"));
    EXPECT_EQ(graphics->options, (std::vector<std::string>{"default", "blue"}));
    EXPECT_EQ(setting_choice_text(*graphics), "default");
    ASSERT_TRUE(setup_file_read("g2"));
    EXPECT_EQ(setting_choice_text(*graphics), "blue");
    // The global texture choices for the bike also hold both entries, default and blue.
    EXPECT_EQ(g_texture_choices.bike.size(), 2u);
    // Clears the global options list and texture choices so "blue" does not reach later tests.
    setting_set_options(*graphics, {});
    g_texture_choices = TextureChoices{};
}

} // namespace
