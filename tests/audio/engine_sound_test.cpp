// Engine sound: ".braap" presets and sound tables (and refusing bad ones), the synthesis by
// outcome (the event period heard in the output, the classes' spectra), Doppler, distance and pan.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "audio/engine_preset.h"
#include "audio/engine_voice.h"
#include "audio/sound_table.h"
#include "base/messages.h"
#include "data/search_paths.h"
#include "audio/signal_analysis.h"
#include "test_support.h"

namespace {

// The fixture gives each test its own TestHome, and files written with put are read back by the
// tests under an "@" name: put("lope.braap") is read as "@lope.braap". SetUp clears the search
// paths, the cached sound tables and the message lines. Without that, a table cached or a message
// left by an earlier test could decide what this test loads or sees in message_line(0). TearDown
// drops the tables again.
struct EngineSoundFiles : testing::Test {
    TestHome home;
    void SetUp() override {
        search_paths_reset();
        sound_tables_reset();
        messages_clear();
    }
    void TearDown() override { sound_tables_reset(); }
    void put(const std::string& name, const std::string& bytes) {
        write_file(home.data_root() + name, bytes);
    }
    // A raw recording of n samples of a 200 Hz tone.
    static std::string tone(int n) {
        // Each sample is written as a 16-bit little-endian value, low byte first, with a peak of
        // 10000. So n samples make 2n bytes: tone(400) is 800 bytes, which the table reader later
        // counts as sample_count 400.
        std::string bytes;
        for (int i = 0; i < n; ++i) {
            int16_t s = int16_t(10000 * std::sin(2 * 3.14159265 * 200 * i / 44100.0));
            // The cast to uint16_t keeps the two's-complement bits of a negative sample, so -1 is
            // written as the bytes 0xff 0xff.
            bytes += char(uint16_t(s) & 0xff);
            bytes += char(uint16_t(s) >> 8);
        }
        return bytes;
    }
};

// A voice driven without a sound buffer: `seconds` of output at a steady engine speed and torque.
std::vector<float> synthesize(const EngineSoundPreset& preset, double rpm, double torque, double seconds) {
    // Each call makes a new voice, so no ring contents or event phase from another run carry over
    // into the output measured.
    auto voice = std::make_unique<EngineVoice>();
    engine_voice_init(*voice, preset);
    std::vector<float> out;
    // The output is asked for in chunks of at most 735 samples, the way a game frame would ask for
    // it. A request of 1.6 seconds is 1.6 × k_engine_sample_rate samples, and the last chunk is
    // cut to what remains.
    int total = int(seconds * k_engine_sample_rate);
    while (int(out.size()) < total) {
        int n = std::min(735, total - int(out.size())); // a 60 Hz frame's worth
        // The chunk is read back from the voice's history ring, starting at the write position
        // taken before synthesis. The mask wraps the index round the ring, which only works while
        // k_voice_ring is a power of two.
        int start = voice->write_pos;
        engine_voice_synthesize(*voice, n, rpm, torque);
        for (int i = 0; i < n; ++i)
            out.push_back(voice->history[(start + i) & (k_voice_ring - 1)]);
    }
    return out;
}

// The event period of engine output, after the first half second (the pipe settles).
double period_by_autocorrelation(const std::vector<float>& x, int lo, int hi) {
    // The search starts half a second in, so the signal must hold more than that plus hi + 2
    // samples. Otherwise autocorrelation_peak's length n underflows.
    return autocorrelation_peak(x, size_t(k_engine_sample_rate / 2), lo, hi);
}

// Spectral centroid (Hz) of a stretch of output.
double spectral_centroid(const std::vector<float>& x) {
    // The window is 4096 samples under a Hann window, and only the odd bins from 1 to 2047 are
    // summed. Bin k stands for k × rate / 4096 Hz, and the result is the mean of those frequencies
    // weighted by each bin's magnitude.
    const size_t n = 4096;
    double weighted = 0, total = 0;
    // Only the window starting half a second in is measured, because of the break. If the output
    // is shorter than half a second plus 4096 samples, the loop never runs, total stays 0 and the
    // centroid is 0.
    for (size_t start = size_t(k_engine_sample_rate / 2); start + n <= x.size(); start += n) {
        for (size_t k = 1; k < n / 2; k += 2) { // every other bin is plenty for a centroid
            std::complex<double> sum = 0;
            // The transform is a direct sum, 1024 bins × 4096 samples, which is slow but needs no
            // FFT library.
            for (size_t i = 0; i < n; i += 1) {
                double w = 0.5 - 0.5 * std::cos(2 * 3.14159265358979 * double(i) / double(n));
                sum += w * double(x[start + i]) *
                       std::polar(1.0, -2 * 3.14159265358979 * double(k * i) / double(n));
            }
            double m = std::abs(sum);
            weighted += m * double(k) * k_engine_sample_rate / double(n);
            total += m;
        }
        break; // one window is enough
    }
    return total > 0 ? weighted / total : 0;
}

} // namespace

// Each case reads into a fresh built-in four-stroke preset. A refused or missing file must leave
// it byte for byte as it was, and must leave exactly the expected newest message line. Paths
// outside the data root, "/etc/passwd" and "@../outside.braap", count as missing and leave no
// message. A sound table that cannot be read does not refuse the preset: it still loads, with the
// table's error reported.
TEST_F(EngineSoundFiles, PresetFilesAdjustThePresetOrAreRefused) {
    // A value may be followed by a "#" comment on the same line.
    put("pipe-free.braap", "minrpm 1500\nlowtorque -5 # comment\nhightorque 25\n");
    put("lope.braap", "bias 100 -100\nscale\n");
    put("pipe.braap", "pipe 5.0\n");
    put("junk.braap", "minrpm fast\n");
    // Equal low and high torque is refused, with its own message.
    put("flat.braap", "lowtorque 2\nhightorque 2\n");
    put("long-pipe.braap", "pipe 600 1 -0.8\n");
    put("negative-pipe.braap", "pipe -3 1 -0.8\n");
    put("loud-pipe.braap", "pipe 5 0.9 3\n");
    put("nan.braap", "bias 10 nan\n");
    put("inf.braap", "hightorque inf\n");
    put("notable.braap", "soundtable @missing.table\nminrpm 1200\n");

    struct Case {
        const char* file;
        PresetRead result;
        const char* message; // a substring of the newest message line, "" for none
    } cases[] = {
        {"@pipe-free.braap", PresetLoaded, ""},
        {"@lope.braap", PresetLoaded, ""},
        {"@pipe.braap", PresetLoaded, ""},
        {"@absent.braap", PresetMissing, ""},
        {"@junk.braap", PresetRefused, "Bad engine sound '@junk.braap'"},
        {"@flat.braap", PresetRefused, "low torque equals high torque"},
        {"@long-pipe.braap", PresetRefused, "Bad engine sound"},
        {"@negative-pipe.braap", PresetRefused, "Bad engine sound"},
        {"@loud-pipe.braap", PresetRefused, "Bad engine sound"},
        {"@nan.braap", PresetRefused, "Bad engine sound"},
        {"@inf.braap", PresetRefused, "Bad engine sound"},
        {"@notable.braap", PresetLoaded, "Error reading '@missing.table'"},
        {"/etc/passwd", PresetMissing, ""},
        {"@../outside.braap", PresetMissing, ""},
    };
    for (const Case& c : cases) {
        messages_clear();
        // A fresh built-in preset for each case, so one file's values never reach the next case's
        // check.
        EngineSoundPreset p = engine_preset_builtin(FourStroke);
        const EngineSoundPreset before = p;
        EXPECT_EQ(engine_preset_read(c.file, p), c.result) << c.file;
        if (c.message[0])
            EXPECT_NE(std::string(message_line(0)).find(c.message), std::string::npos)
                << c.file << ": " << message_line(0);
        else
            EXPECT_STREQ(message_line(0), "") << c.file;
        if (c.result != PresetLoaded) {
            EXPECT_EQ(memcmp(&p, &before, sizeof p), 0) << c.file << " changed the preset";
        }
    }

    EngineSoundPreset p = engine_preset_builtin(FourStroke);
    ASSERT_EQ(engine_preset_read("@pipe-free.braap", p), PresetLoaded);
    EXPECT_EQ(p.min_rpm, 1500);
    EXPECT_EQ(p.low_torque, -5);
    EXPECT_EQ(p.high_torque, 25);
    // A file with no pipe line still clears the built-in preset's pipe: every tap gain ends at 0.
    for (const PipeTap& tap : p.taps)
        EXPECT_EQ(tap.gain, 0) << "a file without pipe lines has no pipe echo";

    p = engine_preset_builtin(TwoStroke);
    ASSERT_EQ(engine_preset_read("@lope.braap", p), PresetLoaded);
    ASSERT_EQ(p.bias_count, 2);
    EXPECT_EQ(p.bias[0], 100);
    EXPECT_EQ(p.bias[1], -100);
    // A "scale" line with no numbers gives one entry of 1.
    EXPECT_EQ(p.scale_count, 1) << "an empty list is the default";
    EXPECT_EQ(p.scale[0], 1);

    // "pipe 5.0" takes the other values' defaults: the built-in four-stroke pipe.
    p = engine_preset_builtin(TwoStroke);
    // Even though the preset started as a two-stroke, the pipe's unspecified values come from the
    // four-stroke's, so its taps match the four-stroke's exactly.
    ASSERT_EQ(engine_preset_read("@pipe.braap", p), PresetLoaded);
    EngineSoundPreset four = engine_preset_builtin(FourStroke);
    for (int i = 0; i < k_pipe_taps; ++i) {
        EXPECT_EQ(p.taps[i].delay, four.taps[i].delay) << i;
        EXPECT_FLOAT_EQ(p.taps[i].gain, four.taps[i].gain) << i;
    }
}

TEST_F(EngineSoundFiles, PipeTapsFollowThePipe) {
    // With taps 0 to 15 in use, the gain -0.85 is shared out as -0.85/16 on each tap. The delays
    // fall from the full length there and back down to 2 × (5.0 − 0.918207) metres of travel,
    // converted to samples through k_speed_of_sound.
    PipeTap taps[k_pipe_taps];
    ASSERT_TRUE(engine_pipe_taps(taps, 5.0, 0.918207, -0.85, 0, 15));
    // The first tap is the whole length there and back; later taps are shorter paths.
    EXPECT_EQ(taps[0].delay, int(2 * 5.0 / k_speed_of_sound * 44100));
    for (int i = 1; i < k_pipe_taps; ++i)
        EXPECT_LT(taps[i].delay, taps[i - 1].delay) << i;
    EXPECT_EQ(taps[15].delay, int(2 * (5.0 - 0.918207) / k_speed_of_sound * 44100)); // the shortest path
    for (const PipeTap& t : taps)
        EXPECT_FLOAT_EQ(t.gain, float(-0.85 / 16));
    // A single tap: the whole length. First and last are clamped; other taps keep their values.
    PipeTap one[k_pipe_taps];
    // Asking for taps 20 to 3 clamps to a single tap at index 15. That tap takes the whole gain,
    // 0.5, and the full 2 × 2.0 metres of delay.
    ASSERT_TRUE(engine_pipe_taps(one, 2.0, 1.0, 0.5, 20, 3));
    EXPECT_EQ(one[15].delay, int(2 * 2.0 / k_speed_of_sound * 44100));
    EXPECT_FLOAT_EQ(one[15].gain, 0.5f);
    EXPECT_EQ(one[14].gain, 0);
}

// A table file starts with "SOUNDTABLE rows cols", then a line of row values and a line of column
// values. Each cell then gives remap entries ending in -1, its divisions, and its recording. A
// fault in a cell is reported as "(row, col) Error reading ..." or "Bad remap entry". Faults in
// the header or sizes (zero rows, zero divisions, 100000 × 100000, too few lines, "nan") refuse
// the table and leave no message line.
TEST_F(EngineSoundFiles, SoundTablesReadOrAreRefused) {
    put("s1.raw", tone(400));
    put("s2.raw", tone(800));
    put("odd.raw", tone(100) + "x");
    put("empty.raw", "");
    put("good.table", "SOUNDTABLE 2 1\n2000 8000\n0.5\n3 -7 -1 4 @s1.raw\n-1 2 @s2.raw\n");
    put("remap.table", "SOUNDTABLE 1 1\n1000\n0\n1 two -1 4 @s1.raw\n");
    put("nosample.table", "SOUNDTABLE 1 2\n1000\n0 1\n-1 1 @s1.raw\n-1 1 @nothere.raw\n");
    put("zero-div.table", "SOUNDTABLE 1 1\n1000\n0\n-1 0 @s1.raw\n");
    put("zero-rows.table", "SOUNDTABLE 0 1\n0\n");
    put("huge.table", "SOUNDTABLE 100000 100000\n");
    put("short.table", "SOUNDTABLE 2 2\n1000\n");
    put("odd.table", "SOUNDTABLE 1 1\n1000\n0\n-1 1 @odd.raw\n");
    put("empty.table", "SOUNDTABLE 1 1\n1000\n0\n-1 1 @empty.raw\n");
    put("outside.table", "SOUNDTABLE 1 1\n1000\n0\n-1 1 /dev/zero\n");
    put("dots.table", "SOUNDTABLE 1 1\n1000\n0\n-1 1 @../s1.raw\n");
    put("nan.table", "SOUNDTABLE 1 1\nnan\n0\n-1 1 @s1.raw\n");
    struct Case {
        const char* file;
        bool ok;
        const char* message;
    } cases[] = {
        {"@good.table", true, ""},
        {"@remap.table", false, "(0, 0) Bad remap entry"},
        {"@nosample.table", false, "(0, 1) Error reading '@nothere.raw'"},
        {"@zero-div.table", false, ""},
        {"@zero-rows.table", false, ""},
        {"@huge.table", false, ""},
        {"@short.table", false, ""},
        {"@odd.table", false, "(0, 0) Error reading '@odd.raw'"},
        {"@empty.table", false, "(0, 0) Error reading '@empty.raw'"},
        {"@outside.table", false, "(0, 0) Error reading '/dev/zero'"},
        {"@dots.table", false, "(0, 0) Error reading '@../s1.raw'"},
        {"@nan.table", false, ""},
    };
    // The expected message is compared whole, so an empty string means no message may appear at
    // all.
    for (const Case& c : cases) {
        messages_clear();
        const SoundTable* t = sound_table_get(c.file);
        EXPECT_EQ(t != nullptr, c.ok) << c.file;
        EXPECT_STREQ(message_line(0), c.message) << c.file;
    }
    const SoundTable* t = sound_table_get("@good.table");
    ASSERT_NE(t, nullptr);
    // Tables are cached by name: asking again returns the same object rather than reading the file
    // again.
    EXPECT_EQ(sound_table_get("@good.table"), t) << "loaded once, then shared";
    ASSERT_EQ(t->rows, 2);
    ASSERT_EQ(t->cols, 1);
    EXPECT_EQ(t->cell(0, 0).row_value, 2000);
    EXPECT_EQ(t->cell(1, 0).row_value, 8000);
    EXPECT_EQ(t->cell(1, 0).col_value, 0.5f);
    EXPECT_EQ(t->cell(0, 0).sample_count, 400);
    EXPECT_EQ(t->cell(0, 0).divisions, 4);
    // Remap entries are slice numbers within the divisions, a negative one counted from the end.
    ASSERT_EQ(t->cell(0, 0).remap.size(), 2u);
    // The entry -7, with 4 divisions, is expected as slice 1, the count wrapping round from the
    // end (−7 + 8).
    EXPECT_EQ(t->cell(0, 0).remap[0], 3);
    EXPECT_EQ(t->cell(0, 0).remap[1], 1);
    EXPECT_TRUE(t->cell(1, 0).remap.empty());
    EXPECT_EQ(t->cell(1, 0).sample_count, 800);
}

// The first name is the texture's name with its last extension swapped for ".braap", or with
// ".braap" added when there is none. The second drops everything from the last "-" of the file
// name, so "a-b.c" gives "a". It is empty when the file name has no "-"; a "-" in a folder name
// does not count. The fallback is "@default<class>.braap", or empty for a class the kinds do not
// cover.
TEST_F(EngineSoundFiles, SoundFileNamesFollowTheTextureThenTheClass) {
    struct Case {
        const char* name;
        const char* cls;
        const char* first;
        const char* second;
        const char* fallback;
    } cases[] = {
        {"@kx125-alt1.png", "125", "@kx125-alt1.braap", "@kx125.braap", "@default125.braap"},
        {"@crf450.png", "450f", "@crf450.braap", "", "@default450f.braap"},
        {"@bikes/my.bike-x/plain", "250", "@bikes/my.bike-x/plain.braap", "", "@default250.braap"},
        {"", "50", "", "", "@default50.braap"},
        {"@a-b.c.png", "unknown", "@a-b.c.braap", "@a.braap", ""},
    };
    for (const Case& c : cases) {
        char first[256], second[256], fallback[256];
        engine_sound_file_names(c.name, c.cls, first, second, fallback, 256);
        EXPECT_STREQ(first, c.first) << c.name;
        EXPECT_STREQ(second, c.second) << c.name;
        EXPECT_STREQ(fallback, c.fallback) << c.name;
    }
    // "50" is the small two-stroke, a class ending in "f" is a four-stroke, and a missing class
    // counts as a four-stroke.
    EXPECT_EQ(engine_sound_kind("50"), SmallTwoStroke);
    EXPECT_EQ(engine_sound_kind("250f"), FourStroke);
    EXPECT_EQ(engine_sound_kind("125"), TwoStroke);
    EXPECT_EQ(engine_sound_kind(nullptr), FourStroke);
}

// The voice advances one sample at a time, so the rate of each new event is seen as it starts. The
// bias list adds +100 and -100 rpm in turn to every other event. At 3000 rpm the rates are
// expected as 3100/60 ≈ 51.67 and 2900/60 ≈ 48.33 events a second.
TEST_F(EngineSoundFiles, EventsFollowSpeedBiasAndTheLowestSpeed) {
    EngineSoundPreset p = engine_preset_builtin(TwoStroke);
    p.bias[0] = 100;
    p.bias[1] = -100;
    p.bias_count = 2;
    auto voice = std::make_unique<EngineVoice>();
    engine_voice_init(*voice, p);
    std::vector<double> rates;
    uint32_t events = 0;
    for (int i = 0; i < 44100 && rates.size() < 8; ++i) {
        engine_voice_synthesize(*voice, 1, 3000, 0);
        if (voice->event_count != events) {
            events = voice->event_count;
            rates.push_back(voice->event_rate);
        }
    }
    ASSERT_GE(rates.size(), 6u);
    // Past the first event (whose speed ramps from the initial 1000 rpm), events alternate 100 rpm
    // above and below the engine speed.
    for (size_t i = 2; i < rates.size(); ++i)
        EXPECT_NEAR(rates[i], (i % 2 == 0 ? 3100 : 2900) / 60.0, 1e-6) << i;

    // Below the lowest speed the events still come at the lowest speed, never fewer than 5 a second.
    EngineSoundPreset slow = engine_preset_builtin(FourStroke);
    slow.min_rpm = 400;
    engine_voice_init(*voice, slow);
    // At 50 rpm the speed is raised to min_rpm. The four-stroke expectations use half an event per
    // turn: 400 rpm gives 400 × 0.5 / 60 ≈ 3.33 events a second, below the floor, so 5.0. 1200 rpm
    // gives 10 events a second, which stands.
    engine_voice_synthesize(*voice, 8820, 50, 0);
    EXPECT_DOUBLE_EQ(voice->event_rate, 5.0);
    slow.min_rpm = 1200;
    engine_voice_init(*voice, slow);
    engine_voice_synthesize(*voice, 8820, 50, 0);
    EXPECT_DOUBLE_EQ(voice->event_rate, 1200 * 0.5 / 60);
}

TEST_F(EngineSoundFiles, NothingUnboundedOrNotANumberReachesTheOutput) {
    // A recording of 10 samples played at the lowest event rate: the players stop at its end.
    put("tiny.raw", tone(10));
    // A 10-sample recording with row and column value 0, so at 0 rpm the players run off its end
    // almost at once.
    put("tiny.table", "SOUNDTABLE 1 1\n0\n0\n-1 1 @tiny.raw\n");
    EngineSoundPreset p = engine_preset_builtin(FourStroke);
    p.table = sound_table_get("@tiny.table");
    ASSERT_NE(p.table, nullptr);
    auto voice = std::make_unique<EngineVoice>();
    engine_voice_init(*voice, p);
    engine_voice_synthesize(*voice, 8820, 0, 0);
    // A value that is not a number in the pipe is dropped and the pipe starts again from silence.
    voice->history[(voice->write_pos - voice->preset.taps[3].delay) & (k_voice_ring - 1)] = NAN;
    // A torque of 1e300 and then NaN speed and torque must not reach the history either. The loop
    // checks every sample in the ring, not just the newest chunk.
    engine_voice_synthesize(*voice, 8820, 3000, 1e300);
    engine_voice_synthesize(*voice, 8820, NAN, NAN);
    for (float s : voice->history)
        ASSERT_TRUE(std::isfinite(s));
    // More than one update's worth is cut to one update's worth.
    int before = voice->write_pos;
    // Measuring the advance with the ring mask is right only while k_voice_max_per_call is smaller
    // than k_voice_ring.
    engine_voice_synthesize(*voice, 100000, 3000, 0);
    EXPECT_EQ((voice->write_pos - before) & (k_voice_ring - 1), k_voice_max_per_call);
}

// The listener stands at the origin and the source 100 m along x. The expected factors are written
// unclamped and limited here to [0.125, 8]. So approaching at 0.95 c, whose raw factor is 20, and
// approaching faster than sound both expect 8. Receding at 20 c gives 1/21 ≈ 0.048, which is
// raised to 0.125. A source 0.01 m away is expected to give no shift, whatever its speed.
TEST_F(EngineSoundFiles, DopplerDistanceAndPan) {
    const double at[3] = {0, 0, 0}, still[3] = {0, 0, 0};
    const double c = k_speed_of_sound;
    struct Case {
        const char* what;
        double source[3], source_vel[3], listener_vel[3];
        double factor;
    } cases[] = {
        {"standing", {100, 0, 0}, {0, 0, 0}, {0, 0, 0}, 1},
        {"approaching at a tenth of sound", {100, 0, 0}, {-0.1 * c, 0, 0}, {0, 0, 0}, 1 / 0.9},
        {"receding at a tenth of sound", {100, 0, 0}, {0.1 * c, 0, 0}, {0, 0, 0}, 1 / 1.1},
        {"listener closing", {100, 0, 0}, {0, 0, 0}, {0.1 * c, 0, 0}, 1.1},
        {"crossing", {100, 0, 0}, {0, 0, 50}, {0, 0, 0}, 1},
        {"approaching near the speed of sound", {100, 0, 0}, {-0.95 * c, 0, 0}, {0, 0, 0}, 8},
        {"approaching faster than sound", {100, 0, 0}, {-2 * c, 0, 0}, {0, 0, 0}, 8},
        {"receding very fast", {100, 0, 0}, {20 * c, 0, 0}, {0, 0, 0}, 1 / 21.0},
        {"on top of the listener", {0.01, 0, 0}, {-0.5 * c, 0, 0}, {0, 0, 0}, 1},
    };
    for (const Case& k : cases) {
        double f = engine_doppler(at, k.listener_vel, k.source, k.source_vel);
        EXPECT_NEAR(f, std::clamp(k.factor, 0.125, 8.0), 1e-9) << k.what;
    }
    (void)still;
    // The distances fit 32767 × gain / (1 + (distance − 1)/48): 49 gives half and 97 a third. A
    // gain of 2 is capped at 32767, and a NaN gain gives silence.
    EXPECT_EQ(engine_voice_volume(1, 0), 32767);
    EXPECT_EQ(engine_voice_volume(1, 1), 32767);
    EXPECT_EQ(engine_voice_volume(1, 49), 32767 / 2);
    EXPECT_EQ(engine_voice_volume(0.5, 97), int(0.5 * 32767 / 3));
    EXPECT_EQ(engine_voice_volume(2, 0), 32767);
    EXPECT_EQ(engine_voice_volume(NAN, 10), 0);
    // The pan is measured along the listener's right vector. A source at the listener's own
    // position has no direction and pans to the centre.
    const double right[3] = {1, 0, 0};
    const double on_right[3] = {10, 0, 0}, on_left[3] = {-10, 0, 0}, ahead[3] = {0, 0, -10};
    EXPECT_EQ(engine_voice_pan(at, right, on_right), 32767);
    EXPECT_EQ(engine_voice_pan(at, right, on_left), -32767);
    EXPECT_EQ(engine_voice_pan(at, right, ahead), 0);
    EXPECT_EQ(engine_voice_pan(at, right, at), 0);
}

// The built-in presets and the shipped recordings: the output repeats at the event period that the
// engine speed and the events per turn give, from idle to the limiter.
TEST(EngineSound, OutputRepeatsAtTheEventPeriod) {
    TestHome home;
    // KV_HOME points at the build folder, so the shipped "@default...braap" files and their
    // recordings are found there.
    ScopedEnv kv_home("KV_HOME", build_dir().c_str());
    search_paths_reset();
    sound_tables_reset();
    struct Engine {
        const char* what;
        EngineSoundKind kind;
        const char* file; // null: the built-in preset
        std::vector<double> speeds;
    } engines[] = {
        {"built-in four-stroke", FourStroke, nullptr, {2000, 6000, 11000}},
        {"built-in two-stroke", TwoStroke, nullptr, {2500, 7000, 12000}},
        {"450f", FourStroke, "@default450f.braap", {1700, 4000, 7000, 11000}},
        {"125", TwoStroke, "@default125.braap", {2000, 5000, 8500, 12400}},
    };
    for (const Engine& e : engines) {
        EngineSoundPreset p = engine_preset_builtin(e.kind);
        if (e.file) {
            ASSERT_EQ(engine_preset_read(e.file, p), PresetLoaded) << e.file << " ships with the game";
        }
        for (double rpm : e.speeds) {
            std::vector<float> out = synthesize(p, rpm, 100, 1.6);
            // The period in samples is 60 / (rpm × events per turn) × rate. A four-stroke at half
            // an event per turn and 6000 rpm, at 44100 samples a second, gives 882 samples. The
            // envelope is searched rather than the raw output so that the pipe's ringing does not
            // set the period.
            double period = 60.0 / (rpm * p.events_per_rev) * k_engine_sample_rate;
            // Search from a little above half the period to a little below twice it, so that the
            // half and the double are both candidates.
            double found = period_by_autocorrelation(envelope(out), int(period * 0.6), int(period * 1.6));
            EXPECT_NEAR(found / period, 1.0, 0.03)
                << e.what << " at " << rpm << " rpm: " << found << " samples";
        }
    }
    // Tables cached from the build folder are dropped before KV_HOME is restored.
    sound_tables_reset();
}

TEST(EngineSound, ClassesSoundDifferent) {
    TestHome home;
    ScopedEnv kv_home("KV_HOME", build_dir().c_str());
    search_paths_reset();
    sound_tables_reset();
    struct Class {
        const char* file;
        EngineSoundKind kind;
        double centroid = 0;
    } classes[] = {{"@default450f.braap", FourStroke},
                   {"@default250f.braap", FourStroke},
                   {"@default250.braap", TwoStroke},
                   {"@default125.braap", TwoStroke},
                   {"@default50.braap", SmallTwoStroke}};
    for (Class& c : classes) {
        EngineSoundPreset p = engine_preset_builtin(c.kind);
        ASSERT_EQ(engine_preset_read(c.file, p), PresetLoaded) << c.file;
        // Each class is run at the same 6000 rpm and full load, so only the preset differs. The
        // printed centroids are there for reading in the test log.
        c.centroid = spectral_centroid(synthesize(p, 6000, 100, 0.7));
        printf("%s: spectral centroid %.0f Hz at 6000 rpm, full load\n", c.file, c.centroid);
    }
    // Four-strokes thump, two-strokes ring: every two-stroke is brighter than every four-stroke.
    for (int four = 0; four < 2; ++four)
        for (int two = 2; two < 5; ++two)
            EXPECT_GT(classes[two].centroid, classes[four].centroid * 1.15)
                << classes[two].file << " against " << classes[four].file;
    sound_tables_reset();
}

// Preview recordings (not shipped): each class revving from idle to its limiter and back over
// five seconds, as 16-bit mono WAV files in the build's previews folder.
TEST(EngineSound, WritesRevPreviews) {
    TestHome home;
    ScopedEnv kv_home("KV_HOME", build_dir().c_str());
    search_paths_reset();
    sound_tables_reset();
    struct Class {
        const char* name;
        const char* file;
        EngineSoundKind kind;
        double idle, limit;
    } classes[] = {{"450f", "@default450f.braap", FourStroke, 1800, 11000},
                   {"250f", "@default250f.braap", FourStroke, 2000, 13000},
                   {"250", "@default250.braap", TwoStroke, 1700, 9200},
                   {"125", "@default125.braap", TwoStroke, 2000, 12200},
                   {"50", "@default50.braap", SmallTwoStroke, 2300, 13200}};
    for (const Class& c : classes) {
        EngineSoundPreset p = engine_preset_builtin(c.kind);
        ASSERT_EQ(engine_preset_read(c.file, p), PresetLoaded);
        auto voice = std::make_unique<EngineVoice>();
        engine_voice_init(*voice, p);
        std::vector<int16_t> pcm;
        const int frames = 5 * 60;
        for (int f = 0; f < frames; ++f) {
            double t = f / double(frames);
            // Idle, a rev up under load, a moment on the limiter, then off the throttle back down.
            double rise = t < 0.15   ? 0
                          : t < 0.55 ? (t - 0.15) / 0.4
                          : t < 0.65 ? 1
                                     : std::max(0.0, 1 - (t - 0.65) / 0.3);
            double rpm = c.idle + (c.limit - c.idle) * rise;
            double torque = t < 0.65 && t >= 0.15 ? 100 : t < 0.15 ? 0 : -100;
            int start = voice->write_pos;
            engine_voice_synthesize(*voice, 735, rpm, torque);
            for (int i = 0; i < 735; ++i)
                pcm.push_back(int16_t(std::lround(
                    std::clamp(double(voice->history[(start + i) & (k_voice_ring - 1)]), -1.0, 1.0) *
                    32767)));
        }
        // The header is a 44-byte canonical WAV header: RIFF size 36 + data bytes, a 16-byte fmt
        // chunk, PCM format 1, one channel, and 44100 samples a second. The byte rate is 88200
        // (two bytes a sample) and the block is 2 bytes of 16 bits. For 220500 samples the data is
        // 441000 bytes and the RIFF size is 441036.
        std::string wav = "RIFF";
        auto u32 = [&](uint32_t v) {
            for (int i = 0; i < 4; ++i)
                wav += char((v >> (8 * i)) & 0xff);
        };
        auto u16 = [&](uint16_t v) {
            wav += char(v & 0xff);
            wav += char(v >> 8);
        };
        u32(uint32_t(36 + pcm.size() * 2));
        wav += "WAVEfmt ";
        u32(16);
        u16(1);
        u16(1);
        u32(44100);
        u32(88200);
        u16(2);
        u16(16);
        wav += "data";
        u32(uint32_t(pcm.size() * 2));
        for (int16_t s : pcm)
            u16(uint16_t(s));
        write_file(build_dir() + "/previews/engine-" + c.name + ".wav", wav);
        // Loud enough to hear, not clipped all the time.
        size_t clipped = 0;
        double energy = 0;
        for (int16_t s : pcm) {
            clipped += std::abs(int(s)) >= 32767;
            energy += double(s) * s;
        }
        EXPECT_LT(double(clipped) / double(pcm.size()), 0.01) << c.name;
        EXPECT_GT(std::sqrt(energy / double(pcm.size())), 800) << c.name;
    }
    sound_tables_reset();
}
