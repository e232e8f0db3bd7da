/*
 * Builds the table of bike descriptions that the simulation reads. Each entry joins a class row
 * (masses, springs, damping, shift points, engine braking) with a model row (sprockets, gear
 * ratios, torque curve shape). It also fills in the geometry, suspension hardware and asset names
 * every model shares, and synthesises both torque curves. The table is built once, by the first
 * lookup, from the model rows in order. Lookups go by index, by exact name, or by a substring
 * fallback that reports the substitution, and the display helpers turn a setup slider's percentage
 * into a value between a model's limits and format it with its unit.
 */
#include "sim/bike_info.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/messages.h"

namespace {

// Each enumerator is the index of its row in k_classes, so the two lists must stay in the same
// order.
enum ClassId { C450f, C250f, C250, C125, C50 };

// Values that follow the class (the 350sxf(2013) is labelled "250f" but takes the "450f" row).
struct ClassRow {
    const char* label;
    float frame_mass, fork_mass, swingarm_half_mass;
    float fork_spring_soft, fork_spring_stiff, shock_spring_soft, shock_spring_stiff;
    float fork_hs_rebound, shock_hs_rebound;
    float rider_mass, engine_inertia;
    float auto_downshift_rpm, auto_upshift_rpm;
    float driveline_stiffness, driveline_damping;
    bool two_stroke_closed_curve; // the gentler engine braking below 8000 rpm
    // Multiplies every value of the closed-throttle curve: 0.5 turns the 2 at the lowest speeds
    // into 1.
    float closed_curve_scale;
};

// Rows are read by position in ClassRow's field order; the C50 row also has a far lower driveline
// stiffness, higher damping and halved engine braking.
constexpr ClassRow k_classes[] = {
    {"450f", 4.735f, 0.703125f, 0.5025f, 376.30261f, 913.87781f, 2486.28516f, 5174.16113f, 32, 650, 5.46875f,
     0.00885f, 6000, 10500, 7500, 0.75f, false, 1},
    {"250f", 4.24f, 0.703125f, 0.504375f, 335.9845f, 873.55969f, 2217.49756f, 4905.37354f, 30, 600, 4.6875f,
     0.004883f, 8000, 12500, 7500, 0.75f, false, 1},
    {"250", 4.365625f, 0.75375f, 0.589375f, 322.5451f, 860.1203f, 2083.10376f, 4770.97949f, 30, 600, 5.46875f,
     0.006836f, 6000, 9000, 7500, 0.75f, true, 1},
    {"125", 3.65375f, 0.739688f, 0.541875f, 322.5451f, 860.1203f, 1814.31628f, 4502.19189f, 30, 600, 4.6875f,
     0.004883f, 9400, 12000, 7500, 0.75f, true, 1},
    {"50", 3.34125f, 0.739688f, 0.541875f, 309.10574f, 846.68091f, 1814.31628f, 4502.19189f, 30, 600, 4.6875f,
     0.001194f, 9400, 12000, 1200, 1.0f, true, 0.5f},
};

// Per-model drive data and the shape of its full-throttle torque curve: peak torque (lbf.ft) at the
// peak speed, falling to zero at the zero speed; `narrow` > 1 makes the rise to the peak later and
// steeper (two-strokes).
struct ModelRow {
    const char* name;
    ClassId cls;
    bool big_bike_values; // takes the "450f" class values whatever its label
    float primary, front, rear;
    // Largest ratio first; slots marked N hold no gear, and bike_top_gear counts back past them.
    float gears[k_gear_slots];
    float peak_torque, peak_rpm, zero_rpm, narrow;
};

// bike_top_gear reads any ratio at or below zero as no gear.
constexpr float N = -1; // no such gear

// The 450sxf(2016) curves are the reference the other models' curves are shaped from.
constexpr float k_reference_open[25] = {5,       5,       5,       5,       5,       8.403f,  11.807f,
                                        15.21f,  18.613f, 22.017f, 25.42f,  30.749f, 32.913f, 34.422f,
                                        35.039f, 36.205f, 35.846f, 34.911f, 33.905f, 31.07f,  28.939f,
                                        26.761f, 24.255f, 12.128f, 0};
// The reference table's highest value, its entry at 7500 rpm. Dividing a model's peak torque by it
// gives the factor that scales the reference curve, so a model with this exact peak keeps the
// reference heights.
constexpr float k_reference_peak = 36.205f;

// Rows are in catalogue order: bike_info_at indexes these rows directly and the name fallbacks
// take the first match, so reordering changes which bike both of them return.
constexpr ModelRow k_models[k_bike_count] = {
    {"450sxf(2016)",
     C450f,
     false,
     2.451613f,
     13,
     48,
     {2, 1.666667f, 1.4f, 1.181818f, 1, N},
     36.205f,
     7500,
     12000,
     1},
    {"crf450(2016)",
     C450f,
     false,
     2.5f,
     13,
     48,
     {2.142857f, 1.75f, 1.4375f, 1.1875f, 1, N},
     36.0f,
     7500,
     12000,
     1},
    {"kx450f(2016)",
     C450f,
     false,
     2.409091f,
     13,
     50,
     {2, 1.625f, 1.333333f, 1.125f, 0.956522f, N},
     36.6f,
     7750,
     12000,
     1},
    {"rmz450(2016)",
     C450f,
     false,
     2.5f,
     13,
     49,
     {2.083333f, 1.6875f, 1.411765f, 1.190476f, 1.041667f, N},
     35.6f,
     7500,
     12000,
     1},
    {"yz450f(2016)",
     C450f,
     false,
     2.652174f,
     13,
     48,
     {2.142857f, 1.75f, 1.47619f, 1.238095f, 1.045455f, N},
     36.4f,
     7500,
     12000,
     1},
    {"crf450(2013)",
     C450f,
     false,
     2.5f,
     13,
     48,
     {2.142857f, 1.75f, 1.4375f, 1.1875f, 1, N},
     35.4f,
     7500,
     12000,
     1},
    {"kx450f(2013)",
     C450f,
     false,
     2.409091f,
     13,
     50,
     {2, 1.625f, 1.333333f, 1.125f, 0.956522f, N},
     35.8f,
     7500,
     12000,
     1},
    {"rmz450(2013)",
     C450f,
     false,
     2.5f,
     13,
     49,
     {2.083333f, 1.6875f, 1.411765f, 1.190476f, 1.041667f, N},
     35.0f,
     7250,
     11500,
     1},
    {"yz450f(2013)",
     C450f,
     false,
     2.652174f,
     13,
     48,
     {2.142857f, 1.75f, 1.47619f, 1.238095f, 1.045455f, N},
     35.6f,
     7250,
     11500,
     1},
    {"450sxf(2013)",
     C450f,
     false,
     2.451613f,
     13,
     48,
     {2, 1.666667f, 1.4f, 1.181818f, 1, N},
     35.5f,
     7500,
     12000,
     1},
    {"350sxf(2013)",
     C250f,
     true,
     2.818182f,
     13,
     48,
     {2.285714f, 1.8125f, 1.5f, 1.25f, 1.045455f, N},
     28.2f,
     9500,
     13500,
     1},
    {"crf450(2011)",
     C450f,
     false,
     2.5f,
     13,
     48,
     {2.142857f, 1.75f, 1.4375f, 1.1875f, 1, N},
     34.8f,
     7250,
     11500,
     1},
    {"kx450f(2011)",
     C450f,
     false,
     2.409091f,
     13,
     50,
     {2, 1.625f, 1.333333f, 1.125f, 0.956522f, N},
     35.2f,
     7500,
     11500,
     1},
    {"rmz450(2011)",
     C450f,
     false,
     2.5f,
     13,
     49,
     {2.083333f, 1.6875f, 1.411765f, 1.190476f, 1.041667f, N},
     34.6f,
     7250,
     11500,
     1},
    {"yz450f(2011)",
     C450f,
     false,
     2.652174f,
     13,
     49,
     {2.142857f, 1.75f, 1.47619f, 1.238095f, 1.045455f, N},
     35.0f,
     7000,
     11500,
     1},
    {"450sxf(2011)",
     C450f,
     false,
     2.451613f,
     13,
     48,
     {2, 1.666667f, 1.4f, 1.181818f, 1, N},
     34.9f,
     7500,
     11500,
     1},
    {"350sxf(2011)",
     C450f,
     false,
     2.818182f,
     13,
     48,
     {2.285714f, 1.8125f, 1.5f, 1.25f, 1.045455f, N},
     27.6f,
     9500,
     13500,
     1},
    {"250sx(2012)",
     C250,
     false,
     2.666667f,
     14,
     50,
     {1.928571f, 1.5625f, 1.277778f, 1.090909f, 0.952381f, N},
     28.5f,
     8000,
     10000,
     1.8f},
    {"cr250(2007)",
     C250,
     false,
     3.0f,
     13,
     50,
     {1.866667f, 1.5f, 1.25f, 1.052632f, 0.913043f, N},
     28.0f,
     7750,
     10000,
     1.8f},
    {"kx250(2006)",
     C250,
     false,
     3.0f,
     13,
     51,
     {1.928571f, 1.533333f, 1.277778f, 1.090909f, 0.952381f, N},
     28.2f,
     8000,
     10000,
     1.8f},
    {"rm250(2008)",
     C250,
     false,
     3.0f,
     14,
     50,
     {1.857143f, 1.5f, 1.25f, 1.05f, 0.916667f, N},
     27.8f,
     8000,
     10000,
     1.8f},
    {"yz250(2012)",
     C250,
     false,
     3.0f,
     14,
     50,
     {1.928571f, 1.533333f, 1.277778f, 1.090909f, 0.952381f, N},
     28.8f,
     8000,
     10000,
     1.8f},
    {"crf250(2016)",
     C250f,
     false,
     3.3125f,
     13,
     49,
     {2.357143f, 1.866667f, 1.5f, 1.227273f, 1.041667f, N},
     20.4f,
     10500,
     14000,
     1.1f},
    {"kx250f(2016)",
     C250f,
     false,
     3.0f,
     13,
     50,
     {2.285714f, 1.8125f, 1.5f, 1.25f, 1.045455f, N},
     20.8f,
     11000,
     14500,
     1.1f},
    {"rmz250(2016)",
     C250f,
     false,
     3.35f,
     13,
     49,
     {2.357143f, 1.866667f, 1.5f, 1.25f, 1.043478f, N},
     20.0f,
     10500,
     14000,
     1.1f},
    {"yz250f(2016)",
     C250f,
     false,
     3.352941f,
     13,
     49,
     {2.307692f, 1.875f, 1.529412f, 1.25f, 1.045455f, N},
     20.6f,
     10500,
     14000,
     1.1f},
    {"250sxf(2016)",
     C250f,
     false,
     3.041667f,
     13,
     50,
     {2.461538f, 2, 1.647059f, 1.368421f, 1.190476f, 1.090909f},
     21.0f,
     11000,
     14500,
     1.1f},
    {"crf250(2013)",
     C250f,
     false,
     3.3125f,
     13,
     49,
     {2.357143f, 1.866667f, 1.5f, 1.227273f, 1.041667f, N},
     19.8f,
     10500,
     14000,
     1.1f},
    {"kx250f(2013)",
     C250f,
     false,
     3.0f,
     13,
     50,
     {2.285714f, 1.8125f, 1.5f, 1.25f, 1.045455f, N},
     20.2f,
     10750,
     14000,
     1.1f},
    {"rmz250(2013)",
     C250f,
     false,
     3.35f,
     13,
     49,
     {2.357143f, 1.866667f, 1.5f, 1.25f, 1.043478f, N},
     19.6f,
     10500,
     14000,
     1.1f},
    {"yz250f(2013)",
     C250f,
     false,
     3.352941f,
     13,
     49,
     {2.307692f, 1.875f, 1.529412f, 1.25f, 1.045455f, N},
     19.8f,
     10250,
     13500,
     1.1f},
    {"250sxf(2013)",
     C250f,
     false,
     3.041667f,
     13,
     50,
     {2.461538f, 2, 1.647059f, 1.368421f, 1.190476f, 1.090909f},
     20.4f,
     11000,
     14000,
     1.1f},
    {"crf250(2009)",
     C250f,
     false,
     3.3125f,
     13,
     48,
     {2.357143f, 1.866667f, 1.5f, 1.227273f, 1.041667f, N},
     19.2f,
     10250,
     13500,
     1.1f},
    {"kx250f(2009)",
     C250f,
     false,
     3.0f,
     13,
     50,
     {2.285714f, 1.8125f, 1.5f, 1.25f, 1.045455f, N},
     19.6f,
     10500,
     13500,
     1.1f},
    {"rmz250(2009)",
     C250f,
     false,
     3.35f,
     13,
     48,
     {2.357143f, 1.866667f, 1.5f, 1.25f, 1.043478f, N},
     19.0f,
     10250,
     13500,
     1.1f},
    {"yz250f(2009)",
     C250f,
     false,
     3.352941f,
     13,
     49,
     {2.307692f, 1.875f, 1.529412f, 1.25f, 1.045455f, N},
     19.2f,
     10250,
     13500,
     1.1f},
    {"250sxf(2009)",
     C250f,
     false,
     3.041667f,
     13,
     49,
     {2.461538f, 2, 1.647059f, 1.368421f, 1.190476f, 1.090909f},
     19.4f,
     10500,
     13500,
     1.1f},
    {"crf250(2008)",
     C250f,
     false,
     3.3125f,
     13,
     48,
     {2.357143f, 1.866667f, 1.5f, 1.227273f, 1.041667f, N},
     18.9f,
     10000,
     13500,
     1.1f},
    {"kx250f(2008)",
     C250f,
     false,
     3.0f,
     13,
     50,
     {2.285714f, 1.8125f, 1.5f, 1.25f, 1.045455f, N},
     19.2f,
     10500,
     13500,
     1.1f},
    {"rmz250(2008)",
     C250f,
     false,
     3.35f,
     13,
     48,
     {2.357143f, 1.866667f, 1.5f, 1.25f, 1.043478f, N},
     18.8f,
     10000,
     13500,
     1.1f},
    {"yz250f(2008)",
     C250f,
     false,
     3.352941f,
     13,
     49,
     {2.307692f, 1.875f, 1.529412f, 1.25f, 1.045455f, N},
     19.0f,
     10000,
     13500,
     1.1f},
    {"cr125",
     C125,
     false,
     3.35f,
     13,
     50,
     {2.307692f, 1.875f, 1.555556f, 1.333333f, 1.166667f, 1.058824f},
     15.2f,
     10500,
     13000,
     1.8f},
    {"kx125",
     C125,
     false,
     3.4f,
     13,
     50,
     {2.357143f, 1.9375f, 1.588235f, 1.352941f, 1.2f, 1.086957f},
     15.0f,
     10500,
     13000,
     1.8f},
    {"rm125",
     C125,
     false,
     3.35f,
     13,
     49,
     {2.333333f, 1.9f, 1.578947f, 1.35f, 1.190476f, 1.083333f},
     14.8f,
     10500,
     13000,
     1.8f},
    {"yz125",
     C125,
     false,
     3.368421f,
     13,
     48,
     {2.384615f, 1.933333f, 1.588235f, 1.352941f, 1.2f, 1.095238f},
     15.4f,
     10750,
     13000,
     1.8f},
    {"125sx",
     C125,
     false,
     3.263158f,
     13,
     48,
     {2.384615f, 1.933333f, 1.588235f, 1.352941f, 1.2f, 1.095238f},
     15.6f,
     10750,
     13000,
     1.8f},
    {"crf250(2007)",
     C250f,
     false,
     3.3125f,
     13,
     48,
     {2.357143f, 1.866667f, 1.5f, 1.227273f, 1.041667f, N},
     18.5f,
     10000,
     13500,
     1.1f},
    {"kx250f(2007)",
     C250f,
     false,
     3.0f,
     13,
     50,
     {2.285714f, 1.8125f, 1.5f, 1.25f, 1.045455f, N},
     18.8f,
     10250,
     13500,
     1.1f},
    {"rmz250(2007)",
     C250f,
     false,
     3.35f,
     13,
     48,
     {2.357143f, 1.866667f, 1.5f, 1.25f, 1.043478f, N},
     18.4f,
     10000,
     13500,
     1.1f},
    {"yz250f(2007)",
     C250f,
     false,
     3.352941f,
     13,
     49,
     {2.307692f, 1.875f, 1.529412f, 1.25f, 1.045455f, N},
     18.6f,
     10000,
     13500,
     1.1f},
    {"yz250f_se(2006)",
     C250f,
     false,
     3.352941f,
     13,
     48,
     {2.307692f, 1.875f, 1.529412f, 1.25f, 1.045455f, N},
     18.9f,
     10000,
     13500,
     1.1f},
    {"rs50cr",
     C50,
     false,
     3.714286f,
     12,
     54,
     {3.090909f, 2, 1.5f, 1.2f, 1.045455f, 0.956522f},
     2.7f,
     9500,
     13000,
     1.6f},
    {"rs50kx",
     C50,
     false,
     3.714286f,
     12,
     55,
     {3.090909f, 2, 1.5f, 1.2f, 1.045455f, 0.956522f},
     2.8f,
     9500,
     13000,
     1.6f},
    {"rs50rm",
     C50,
     false,
     3.714286f,
     12,
     54,
     {3.090909f, 2, 1.5f, 1.2f, 1.045455f, 0.956522f},
     2.7f,
     9250,
     13000,
     1.6f},
    {"rs50yz",
     C50,
     false,
     3.714286f,
     12,
     55,
     {3.090909f, 2, 1.5f, 1.2f, 1.045455f, 0.956522f},
     2.9f,
     9500,
     13000,
     1.6f},
};

// The reference full-throttle curve read at any speed from 0 to 12000 rpm.
double reference_open_at(double rpm) {
    // Entries sit 500 rpm apart, index 0 at 0 rpm and index 24 at 12000, so x is a fractional
    // index; speeds outside that range take the end values.
    double x = rpm / 500.0;
    if (x <= 0) return k_reference_open[0];
    if (x >= 24) return k_reference_open[24];
    // Linear between neighbours: 7250 rpm gives x = 14.5, halfway from 35.039 to 36.205, which is
    // 35.622.
    int i = static_cast<int>(x);
    double f = x - i;
    return k_reference_open[i] + (k_reference_open[i + 1] - k_reference_open[i]) * f;
}

// A full-throttle curve shaped like the reference: the model's speeds are mapped onto the
// reference's (peak at 7500, zero at 12000), the torque scaled to the model's peak. Above the zero
// speed the engine fights back harder the faster it turns, so it cannot be driven far past it.
void fill_open_curve(const ModelRow& row, float* out) {
    // Heights scale by the model's peak over the reference peak; for example, 28.2 / 36.205 is
    // about 0.779.
    double scale = row.peak_torque / k_reference_peak;
    for (int i = 0; i < k_torque_points; ++i) {
        double rpm = 500.0 * i;
        double value;
        // A step landing exactly on the zero speed goes to the last branch and reads the table's
        // last entry, 0. A step 500 rpm past the zero speed gives -(9 + 1) x scale = -10 x scale,
        // and each further 500 rpm lowers it by another scale.
        if (rpm > row.zero_rpm) {
            value = -(9.0 + (rpm - row.zero_rpm) / 500.0) * scale;
        } else if (rpm <= row.peak_rpm) {
            // Below the peak, the model's speed is taken as a fraction of its peak, raised to
            // `narrow` and mapped onto the reference's 0..7500. With peak 8000 and narrow 1.8,
            // 4000 rpm reads the reference at about 2154 rpm, about 6.05 before scaling; narrow 1
            // would read 3750 rpm instead, about 16.91.
            value = reference_open_at(7500.0 * std::pow(rpm / row.peak_rpm, row.narrow)) * scale;
        } else {
            // Between the peak and the zero speed the map is linear onto 7500..12000: with peak
            // 10500 and zero 14000, 12250 rpm lands at 9750, which reads about 30.00 before
            // scaling.
            value =
                reference_open_at(7500.0 + 4500.0 * (rpm - row.peak_rpm) / (row.zero_rpm - row.peak_rpm)) *
                scale;
        }
        out[i] = static_cast<float>(value);
    }
}

// Engine braking with the throttle shut comes from the class alone. It has small positive values
// at the four lowest speeds, then a steady fall whose slope depends on whether the class uses the
// two-stroke shape, and all of it is multiplied by the class's scale.
void fill_closed_curve(const ClassRow& cls, float* out) {
    for (int i = 0; i < k_torque_points; ++i) {
        double value;
        if (i < 4) {
            value = 2 - (i >= 2 ? i - 1 : 0); // 2, 2, 1, 0
        } else if (!cls.two_stroke_closed_curve) {
            // Integer division makes each value hold for two 500 rpm steps.
            value = -1 - (i - 4) / 2; // -1, -1, -2, -2, ... -23 at 24500 rpm
        } else if (i <= 16) {
            value = -1 - 0.25 * (i - 4); // gentle down to -4 at 8000 rpm
        } else {
            // Past 8000 rpm the two-stroke shape falls twice as fast: -6 at 10000 rpm (i = 20).
            value = -4 - 0.5 * (i - 16);
        }
        out[i] = static_cast<float>(value * cls.closed_curve_scale);
    }
}

// Chooses the texture by name prefix; a name that matches no prefix, such as one starting with a
// digit, gets the last texture.
const char* plastics_for(const char* name) {
    if (strncmp(name, "rs50", 4) == 0) return "@bike_rs50.png";
    if (strncmp(name, "crf", 3) == 0 || strncmp(name, "cr", 2) == 0) return "@bike_cr.png";
    if (strncmp(name, "kx", 2) == 0) return "@bike_kx.png";
    if (strncmp(name, "rm", 2) == 0) return "@bike_rm.png";
    if (strncmp(name, "yz", 2) == 0) return "@bike_yz.png";
    return "@bike_sx.png";
}

void set3(float* out, float x, float y, float z) {
    out[0] = x;
    out[1] = y;
    out[2] = z;
}

// Every field comes from one of three places: `cls` (the C450f row when big_bike_values is set,
// otherwise the model's own class row), the model row, or values shared by all models. Geometry,
// suspension hardware, rider shape and asset names are the same for every bike.
BikeInfo build_entry(const ModelRow& row) {
    const ClassRow& cls = k_classes[row.big_bike_values ? C450f : row.cls];
    BikeInfo b{};
    b.name = row.name;
    // The label always comes from the model's own class, even when `cls` is the C450f row, so such
    // a model carries its class's label while riding with the bigger bike's values.
    b.bike_class = k_classes[row.cls].label;
    set3(b.front_axle, 0, 1.09f, 1.11f);
    b.front_tyre_ring_radius = 0.833333f;
    b.front_tyre_tube_radius = 0.333333f;
    b.front_tyre_mass = 0.40625f;
    b.front_hub_radius = 0.5f;
    b.front_hub_mass = 0.15625f;
    set3(b.rear_axle, 0, 1.04f, 6);
    b.rear_tyre_ring_radius = 0.75f;
    b.rear_tyre_tube_radius = 0.333333f;
    b.rear_tyre_mass = 0.46875f;
    b.rear_hub_radius = 0.5f;
    b.rear_hub_mass = 0.3125f;
    set3(b.frame_position, 0, 1.98f, 3.6f);
    b.frame_mass = cls.frame_mass;
    set3(b.frame_size, 0.833333f, 1.666667f, 1.666667f);
    set3(b.steering_head, 0, 2.9f, 2.16f);
    set3(b.swingarm_position, 0, 1.34f, 4.99f);
    set3(b.swingarm_pivot, 0, 1.6f, 4.08f);
    set3(b.fork_lower_position, 0, 1.77f, 1.59f);
    b.fork_width = 0.833333f;
    b.fork_length = 3;
    b.fork_mass = cls.fork_mass;
    b.fork_spring_soft = cls.fork_spring_soft;
    b.fork_spring_stiff = cls.fork_spring_stiff;
    b.fork_preload_min = 0;
    b.fork_preload_max = 0.083333f;
    b.fork_air_gap_min_oil = 0.416667f;
    b.fork_air_gap_max_oil = 0.25f;
    b.fork_hs_compression = 60;
    b.fork_ls_compression = 60;
    b.fork_hs_rebound = cls.fork_hs_rebound;
    b.fork_ls_rebound = 30;
    b.fork_travel = 1;
    b.swingarm_half_mass = cls.swingarm_half_mass;
    b.shock_spring_soft = cls.shock_spring_soft;
    b.shock_spring_stiff = cls.shock_spring_stiff;
    b.shock_preload_min = 0;
    b.shock_preload_max = 0.333333f;
    b.shock_hs_compression = 800;
    b.shock_ls_compression = 200;
    b.shock_hs_rebound = cls.shock_hs_rebound;
    b.shock_ls_rebound = 150;
    b.linkage_knot_stroke = 0.283652f;
    b.linkage_full_stroke = 0.413386f;
    b.swingarm_travel = 0.530304f;
    b.linkage_knot = 0.75f;
    b.linkage_slope_start = 0.315039f;
    b.linkage_slope_knot = 0.460479f;
    b.linkage_slope_end = 0.607049f;
    b.primary_ratio = row.primary;
    b.front_sprocket = row.front;
    b.rear_sprocket = row.rear;
    // Copies every slot, including those marked N, so bike_top_gear can find the top gear from the
    // info alone.
    for (int g = 0; g < k_gear_slots; ++g)
        b.gear_ratios[g] = row.gears[g];
    // A name starting with this prefix overrides the inertia of whichever class row `cls` is,
    // giving the value the C250 row holds.
    b.engine_inertia = strncmp(row.name, "350sxf", 6) == 0 ? 0.006836f : cls.engine_inertia;
    b.driveline_stiffness = cls.driveline_stiffness;
    b.driveline_damping = cls.driveline_damping;
    // Uses the model's own class row rather than `cls`, so a model with big_bike_values keeps its
    // own class's engine braking.
    fill_closed_curve(k_classes[row.cls], b.closed_throttle_torque);
    // The reference model takes its table unchanged up to 12000 rpm, then -10, -11 and so on for
    // each further 500 rpm. That is what fill_open_curve gives for its row at scale 1, but unlike
    // the other models it gets no closed-throttle floor.
    if (strcmp(row.name, "450sxf(2016)") == 0) {
        for (int i = 0; i < 25; ++i)
            b.open_throttle_torque[i] = k_reference_open[i];
        for (int i = 25; i < k_torque_points; ++i)
            b.open_throttle_torque[i] = static_cast<float>(-10 - (i - 25));
    } else {
        fill_open_curve(row, b.open_throttle_torque);
        // Within the working range an open throttle never gives less than a closed one.
        for (int i = 0; i < k_torque_points && 500.0f * i < row.zero_rpm; ++i)
            b.open_throttle_torque[i] = std::max(b.open_throttle_torque[i], b.closed_throttle_torque[i]);
    }
    b.auto_downshift_rpm = cls.auto_downshift_rpm;
    b.auto_upshift_rpm = cls.auto_upshift_rpm;
    set3(b.rider_position, 0, 4.5f, 4.12f);
    b.rider_mass = cls.rider_mass;
    b.frame_model = "@generic_frame.jm";
    b.frame_shape = "@generic_frame.shp";
    b.bike_texture = plastics_for(row.name);
    b.fork_upper_model = "@generic_fork_upper.jm";
    b.fork_upper_shape = "@generic_fork_upper.shp";
    b.fork_lower_model = "@generic_fork_lower.jm";
    b.fork_lower_shape = "@generic_fork_lower.shp";
    b.swingarm_model = "@generic_swingarm.jm";
    b.swingarm_shape = "@generic_swingarm.shp";
    b.front_wheel_model = "@generic_front_wheel.jm";
    b.front_wheel_shape = "@front_wheel.shp";
    b.rear_wheel_model = "@generic_rear_wheel.jm";
    b.rear_wheel_shape = "@rear_wheel.shp";
    b.wheel_texture = "@wheel.png";
    b.head_model = "@helmet.jm";
    b.head_texture = "@helmet.png";
    b.body_model = "@rider.jm";
    b.body_model_first_person = "@rider_first_person.jm";
    b.rider_shape = "@generic_rider.shp";
    b.body_texture = "@rider.png";
    b.side_plates_model = "@side_plates.jm";
    b.front_plate_model = "@front_plate.jm";
    b.rider_plate_model = "@rider_plate.jm";
    static constexpr float points[k_rider_point_count][3] = {
        {0, 0.808383f, -0.943369f},       {-0.556f, 0.580375f, -0.654514f}, {0.556f, 0.580375f, -0.654514f},
        {-0.269f, -0.570887f, 0.670607f}, {0.269f, -0.570887f, 0.670607f},  {-1.097f, 1.145f, 0.753f},
        {1.097f, 1.145f, 0.753f},         {-0.6f, -0.557f, 0.584f},         {0.6f, -0.557f, 0.584f}};
    for (int p = 0; p < k_rider_point_count; ++p)
        set3(b.rider_points[p], points[p][0], points[p][1], points[p][2]);
    static constexpr float lengths[k_rider_length_count] = {0.9f, 1.15f, 1.328f, 1.701f};
    for (int l = 0; l < k_rider_length_count; ++l)
        b.rider_lengths[l] = lengths[l];
    return b;
}

// The table is a function-local static that the lambda fills on the first call only. Every later
// call returns the same array, so the references and pointers the lookups hand out stay valid for
// the rest of the run.
const std::array<BikeInfo, k_bike_count>& catalogue() {
    static const std::array<BikeInfo, k_bike_count> table = [] {
        std::array<BikeInfo, k_bike_count> t{};
        for (int i = 0; i < k_bike_count; ++i)
            t[static_cast<size_t>(i)] = build_entry(k_models[i]);
        return t;
    }();
    return table;
}

// Returns the first entry in catalogue order whose name contains `part` anywhere, or null if none
// does.
const BikeInfo* first_containing(const char* part) {
    for (const BikeInfo& b : catalogue())
        if (strstr(b.name, part)) return &b;
    return nullptr;
}

// snprintf writes at most size - 1 characters plus a terminator, truncating longer text; returning
// out lets the display helpers return the buffer directly.
char* format_into(char* out, int size, const char* format, double value) {
    snprintf(out, static_cast<size_t>(size), format, value);
    return out;
}

// v is a percentage of the way from lo to hi: 0 gives lo, 100 gives hi, and 25 with lo 0 and hi
// 0.333333 gives about 0.0833; values outside 0..100 go past the ends.
double between(double lo, double hi, double v) {
    return lo + 0.01 * v * (hi - lo);
}

} // namespace

const BikeInfo& bike_info_at(int index) {
    // An index out of range quietly gives the first entry, so the caller always gets a bike.
    if (index < 0 || index >= k_bike_count) index = 0;
    return catalogue()[static_cast<size_t>(index)];
}

const BikeInfo* bike_info_by_name(const char* name) {
    // Matches the full name exactly and with case; a null name or no match gives null.
    if (!name) return nullptr;
    for (const BikeInfo& b : catalogue())
        if (strcmp(b.name, name) == 0) return &b;
    return nullptr;
}

// Never fails: it tries an exact match first, then a substitute found by substring, with a message
// naming both, each cut to 20 characters.
const BikeInfo& bike_info_find(const char* name) {
    if (const BikeInfo* exact = bike_info_by_name(name)) return *exact;
    const char* asked = name ? name : "";
    // A name containing '125' takes the first entry with '125' in its name, and any other name,
    // null and empty included, takes the first entry with '250f'. The first catalogue entry is the
    // last resort.
    const BikeInfo* chosen = strstr(asked, "125") ? first_containing("125") : first_containing("250f");
    if (!chosen) chosen = &catalogue()[0];
    add_messagef("bike info for '%.20s' not found using '%.20s' instead", asked, chosen->name);
    return *chosen;
}

int bike_top_gear(const BikeInfo& info) {
    // Counts back from the last slot past ratios at or below zero: with five ratios and N in the
    // sixth slot it returns 4, the zero-based slot of the top gear. A table without any positive
    // ratio gives 0.
    int gear = k_gear_slots - 1;
    while (gear > 0 && info.gear_ratios[gear] <= 0)
        --gear;
    return gear;
}

// v is the setup slider's percentage from soft to stiff; the spring rate between them is
// multiplied by a fixed factor into the unit printed and shown to three decimals.
char* bike_display_fork_spring(const BikeInfo& info, double v, char* out, int size) {
    return format_into(out, size, "%.3f kg/mm",
                       between(info.fork_spring_soft, info.fork_spring_stiff, v) * 0.0007440819724087572);
}

// Works like the fork spring, with the shock's limits and its own factor, shown to two decimals.
char* bike_display_shock_spring(const BikeInfo& info, double v, char* out, int size) {
    return format_into(out, size, "%.2f kg/mm",
                       between(info.shock_spring_soft, info.shock_spring_stiff, v) * 0.0014881639448175144);
}

// Runs from no preload at v = 0 to the fork's maximum at 100, multiplied by a fixed factor into
// millimetres.
char* bike_display_fork_preload(const BikeInfo& info, double v, char* out, int size) {
    return format_into(out, size, "%.2f mm",
                       between(info.fork_preload_min, info.fork_preload_max, v) * 304.8);
}

// v = 0 gives the larger air gap (the min-oil end, 0.416667 on every model) and 100 the smaller,
// so the number shown falls as v rises.
char* bike_display_fork_oil_level(const BikeInfo& info, double v, char* out, int size) {
    return format_into(out, size, "%.2f mm",
                       between(info.fork_air_gap_min_oil, info.fork_air_gap_max_oil, v) * 304.8);
}

char* bike_display_shock_preload(const BikeInfo& info, double v, char* out, int size) {
    return format_into(out, size, "%.2f mm",
                       between(info.shock_preload_min, info.shock_preload_max, v) * 304.8);
}

// adjust is added to the model's base tooth count and shown with two decimals, so a fractional
// adjustment appears as it is.
char* bike_display_front_sprocket(const BikeInfo& info, double adjust, char* out, int size) {
    return format_into(out, size, "%.2f teeth", info.front_sprocket + adjust);
}

char* bike_display_rear_sprocket(const BikeInfo& info, double adjust, char* out, int size) {
    return format_into(out, size, "%.2f teeth", info.rear_sprocket + adjust);
}
