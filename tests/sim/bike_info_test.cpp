/*
 * Checks the bike catalogue through its index and name lookups, the lookup that falls back to
 * another model, and the text formatters for setup values. The fixed rows pin down exact numbers
 * for a few models. The loops over every index check properties that each model must satisfy, such
 * as unique names, gears that fall in order, realistic overall reductions and torque curves that
 * fit the class. The fallback cases read the first message line, so each case clears the messages
 * before its lookup.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <string>

#include "base/messages.h"
#include "sim/bike_info.h"
#include "test_support.h"

namespace {

// Scans the catalogue by index and returns the first position whose name matches exactly, or -1
// when no name matches.
int index_of(const char* name) {
    for (int i = 0; i < k_bike_count; ++i)
        if (strcmp(bike_info_at(i).name, name) == 0) return i;
    return -1;
}

TEST(BikeCatalogue, OrderNamesAndClasses) {
    std::set<std::string> names;
    for (int i = 0; i < k_bike_count; ++i)
        names.insert(bike_info_at(i).name);
    // The set drops duplicate names, so a size equal to the count means every name is distinct.
    EXPECT_EQ(names.size(), static_cast<size_t>(k_bike_count));
    EXPECT_STREQ(bike_info_at(0).name, "450sxf(2016)");
    EXPECT_STREQ(bike_info_at(k_bike_count - 1).name, "rs50yz");
    struct Case {
        const char* name;
        const char* cls;
        float frame_mass, engine_inertia, driveline_stiffness;
    };
    const Case cases[] = {
        {"450sxf(2016)", "450f", 4.735f, 0.00885f, 7500},
        {"450sxf(2013)", "450f", 4.735f, 0.00885f, 7500},
        {"350sxf(2013)", "250f", 4.735f, 0.006836f, 7500}, // labelled 250f, built as a 450f
        {"350sxf(2011)", "450f", 4.735f, 0.006836f, 7500},
        {"crf450(2011)", "450f", 4.735f, 0.00885f, 7500},
        {"250sx(2012)", "250", 4.365625f, 0.006836f, 7500},
        {"yz250(2012)", "250", 4.365625f, 0.006836f, 7500},
        {"crf250(2016)", "250f", 4.24f, 0.004883f, 7500},
        {"yz250f_se(2006)", "250f", 4.24f, 0.004883f, 7500},
        {"cr125", "125", 3.65375f, 0.004883f, 7500},
        {"125sx", "125", 3.65375f, 0.004883f, 7500},
        {"rs50cr", "50", 3.34125f, 0.001194f, 1200},
    };
    for (const Case& c : cases) {
        const BikeInfo* b = bike_info_by_name(c.name);
        ASSERT_NE(b, nullptr) << c.name;
        EXPECT_STREQ(b->bike_class, c.cls) << c.name;
        EXPECT_FLOAT_EQ(b->frame_mass, c.frame_mass) << c.name;
        EXPECT_FLOAT_EQ(b->engine_inertia, c.engine_inertia) << c.name;
        EXPECT_FLOAT_EQ(b->driveline_stiffness, c.driveline_stiffness) << c.name;
    }
    // Pins the catalogue position, not just the presence, of this model, so reordering the table
    // fails here.
    EXPECT_EQ(index_of("350sxf(2013)"), 10);
    // The plain name lookup returns null for an unknown name, unlike bike_info_find below, which
    // always returns some model.
    EXPECT_EQ(bike_info_by_name("nope"), nullptr);
}

TEST(BikeCatalogue, TellingDriveRows) {
    struct Row {
        const char* name;
        float primary, front, rear;
        float gears[6];
    };
    const Row rows[] = {
        {"450sxf(2016)", 2.451613f, 13, 48, {2, 1.666667f, 1.4f, 1.181818f, 1, -1}},
        {"yz250(2012)", 3.0f, 14, 50, {1.928571f, 1.533333f, 1.277778f, 1.090909f, 0.952381f, -1}},
        {"250sxf(2013)", 3.041667f, 13, 50, {2.461538f, 2, 1.647059f, 1.368421f, 1.190476f, 1.090909f}},
        {"yz125", 3.368421f, 13, 48, {2.384615f, 1.933333f, 1.588235f, 1.352941f, 1.2f, 1.095238f}},
        {"rs50yz", 3.714286f, 12, 55, {3.090909f, 2, 1.5f, 1.2f, 1.045455f, 0.956522f}},
    };
    for (const Row& r : rows) {
        const BikeInfo& b = *bike_info_by_name(r.name);
        EXPECT_FLOAT_EQ(b.primary_ratio, r.primary) << r.name;
        EXPECT_FLOAT_EQ(b.front_sprocket, r.front) << r.name;
        EXPECT_FLOAT_EQ(b.rear_sprocket, r.rear) << r.name;
        for (int g = 0; g < 6; ++g)
            EXPECT_FLOAT_EQ(b.gear_ratios[g], r.gears[g]) << r.name << " gear " << g;
    }
}

TEST(BikeCatalogue, GearingIsRealisticForEveryModel) {
    for (int i = 0; i < k_bike_count; ++i) {
        const BikeInfo& b = bike_info_at(i);
        // Gear slots after the top gear hold -1 as an unused marker; 450sxf(2016) has -1 in slot
        // 5, so its top is 4.
        int top = bike_top_gear(b);
        EXPECT_GE(top, 4) << b.name;
        for (int g = 1; g <= top; ++g)
            EXPECT_LT(b.gear_ratios[g], b.gear_ratios[g - 1]) << b.name;
        for (int g = top + 1; g < k_gear_slots; ++g)
            EXPECT_EQ(b.gear_ratios[g], -1) << b.name;
        // Overall reductions (engine turns per wheel turn) of real bikes: first gear 12 to 60 (the
        // small bikes rev highest), top gear 5 to 25.
        double drive = b.primary_ratio * b.rear_sprocket / b.front_sprocket;
        EXPECT_GT(b.gear_ratios[0] * drive, 12) << b.name;
        EXPECT_LT(b.gear_ratios[0] * drive, 60) << b.name;
        EXPECT_GT(b.gear_ratios[top] * drive, 5) << b.name;
        EXPECT_LT(b.gear_ratios[top] * drive, 25) << b.name;
    }
}

TEST(BikeCatalogue, ReferenceTorqueCurves) {
    const BikeInfo& b = *bike_info_by_name("450sxf(2016)");
    // The 25 points start flat at 5 and peak at 36.205 at index 15; at 500 rpm per point, that
    // peak is 7500 rpm.
    const float open[] = {5,       5,      5,       5,       5,       8.403f,  11.807f, 15.21f,  18.613f,
                          22.017f, 25.42f, 30.749f, 32.913f, 34.422f, 35.039f, 36.205f, 35.846f, 34.911f,
                          33.905f, 31.07f, 28.939f, 26.761f, 24.255f, 12.128f, 0};
    for (int i = 0; i < 25; ++i)
        EXPECT_FLOAT_EQ(b.open_throttle_torque[i], open[i]) << i;
    // Past index 24 the curve keeps falling below zero, here from -10 to -34 at index 49.
    EXPECT_FLOAT_EQ(b.open_throttle_torque[25], -10);
    EXPECT_FLOAT_EQ(b.open_throttle_torque[49], -34);
    const float closed_start[] = {2, 2, 1, 0, -1, -1, -2, -2, -3, -3};
    for (int i = 0; i < 10; ++i)
        EXPECT_FLOAT_EQ(b.closed_throttle_torque[i], closed_start[i]) << i;
    EXPECT_FLOAT_EQ(b.closed_throttle_torque[49], -23);

    const BikeInfo& two = *bike_info_by_name("yz250(2012)");
    // At 500 rpm per point, index 16 is 8000 rpm.
    EXPECT_FLOAT_EQ(two.closed_throttle_torque[16], -4); // gentler below 8000 rpm
    const BikeInfo& fifty = *bike_info_by_name("rs50yz");
    EXPECT_FLOAT_EQ(fifty.closed_throttle_torque[16], -2);
    EXPECT_FLOAT_EQ(fifty.closed_throttle_torque[0], 1);
}

struct CurveShape {
    float peak;
    int peak_index;
    int wide_points; // entries at 80% of the peak or more
};

// Finds the peak with a strict comparison, so the first of several equal maxima wins. Because the
// peak starts at 0, a curve with no positive point reports a peak of 0 at index 0. The wide count
// covers points on both sides of the peak.
CurveShape shape_of(const BikeInfo& b) {
    CurveShape s{0, 0, 0};
    for (int i = 0; i < k_torque_points; ++i)
        if (b.open_throttle_torque[i] > s.peak) {
            s.peak = b.open_throttle_torque[i];
            s.peak_index = i;
        }
    for (int i = 0; i < k_torque_points; ++i)
        if (b.open_throttle_torque[i] >= 0.8f * s.peak) ++s.wide_points;
    return s;
}

TEST(BikeCatalogue, EveryCurveIsShapedForItsClass) {
    for (int i = 0; i < k_bike_count; ++i) {
        const BikeInfo& b = bike_info_at(i);
        // Above the working range the curve reaches zero and stays negative.
        int zero = -1;
        // Finds the first index where full-throttle torque is zero or less; later indices must
        // then stay strictly negative.
        for (int k = 0; k < k_torque_points; ++k)
            if (b.open_throttle_torque[k] <= 0) {
                zero = k;
                break;
            }
        // Index 0 must be positive, so the working range is never empty.
        ASSERT_GT(zero, 0) << b.name;
        // Turns the zero index into rpm at 500 per point; the bike must still pull at its
        // auto-upshift speed.
        EXPECT_GT(zero * 500.0f, b.auto_upshift_rpm) << b.name;
        for (int k = zero + 1; k < k_torque_points; ++k)
            EXPECT_LT(b.open_throttle_torque[k], 0) << b.name;
        // Within the working range, opening the throttle never gives less torque than closing it.
        for (int k = 0; k < zero; ++k)
            EXPECT_GE(b.open_throttle_torque[k], b.closed_throttle_torque[k]) << b.name << " at " << k;
    }
    CurveShape four = shape_of(*bike_info_by_name("yz250f(2016)"));
    CurveShape two = shape_of(*bike_info_by_name("yz250(2012)"));
    CurveShape fifty = shape_of(*bike_info_by_name("rs50yz"));
    CurveShape big = shape_of(*bike_info_by_name("yz450f(2016)"));
    // Compared with the four-stroke 250, the two-stroke 250 peaks higher but over fewer points.
    EXPECT_GT(two.peak, four.peak);
    EXPECT_LT(two.wide_points, four.wide_points);
    EXPECT_LT(fifty.peak, 5);
    EXPECT_GT(big.peak, two.peak);
    // A larger peak index means the peak comes at higher rpm.
    EXPECT_GT(four.peak_index, big.peak_index); // the small four-stroke revs higher
}

// Shows both kinds of fallback: a near model (kx125x gives cr125) and the default kx250f(2016),
// used for unknown, empty and null names. The message quotes at most the first 20 characters of
// the name asked for.
TEST(BikeCatalogue, FindFallsBackWithAMessage) {
    TestHome home;
    struct Case {
        const char* asked;
        const char* chosen;
        const char* message; // null: none written
    };
    const Case cases[] = {
        {"yz125", "yz125", nullptr},
        {"kx125x", "cr125", "bike info for 'kx125x' not found using 'cr125' instead"},
        {"dragster", "kx250f(2016)", "bike info for 'dragster' not found using 'kx250f(2016)' instead"},
        {"", "kx250f(2016)", "bike info for '' not found using 'kx250f(2016)' instead"},
        {"a-very-long-name-of-a-bike-that-goes-on", "kx250f(2016)",
         "bike info for 'a-very-long-name-of-' not found using 'kx250f(2016)' instead"},
    };
    for (const Case& c : cases) {
        messages_clear();
        EXPECT_STREQ(bike_info_find(c.asked).name, c.chosen) << c.asked;
        EXPECT_STREQ(message_line(0), c.message ? c.message : "") << c.asked;
    }
    messages_clear();
    // A null name also gets the default model; no message text is checked for it.
    EXPECT_STREQ(bike_info_find(nullptr).name, "kx250f(2016)");
}

TEST(BikeCatalogue, DisplayTexts) {
    const BikeInfo& b = *bike_info_by_name("450sxf(2016)");
    const BikeInfo& small = *bike_info_by_name("rs50yz");
    // The sprocket values are offsets from the stock tooth count: rs50yz has 12 front teeth, and
    // -2 gives 10. The 450sxf(2016) has 48 rear teeth, and +1 gives 49.
    char text[32];
    EXPECT_STREQ(bike_display_fork_spring(b, 0, text, sizeof text), "0.280 kg/mm");
    EXPECT_STREQ(bike_display_shock_spring(b, 100, text, sizeof text), "7.70 kg/mm");
    EXPECT_STREQ(bike_display_fork_preload(b, 100, text, sizeof text), "25.40 mm");
    // The oil level falls as the setting rises, from 127.00 mm at 0 to 76.20 mm at 100.
    EXPECT_STREQ(bike_display_fork_oil_level(b, 0, text, sizeof text), "127.00 mm");
    EXPECT_STREQ(bike_display_fork_oil_level(b, 100, text, sizeof text), "76.20 mm");
    EXPECT_STREQ(bike_display_shock_preload(b, 50, text, sizeof text), "50.80 mm");
    EXPECT_STREQ(bike_display_front_sprocket(small, -2, text, sizeof text), "10.00 teeth");
    EXPECT_STREQ(bike_display_rear_sprocket(b, 1, text, sizeof text), "49.00 teeth");
}

} // namespace
