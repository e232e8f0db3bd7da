// korvane-sim: the headless simulation harness. Builds a world with a ground, creates riders of a
// chosen model and setup, feeds them scripted controls, steps a number of ticks and prints one JSON
// line per rider at a chosen interval. It prints figures only and never judges them.
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/messages.h"
#include "data/search_paths.h"
#include "game/config.h"
#include "game/main_loop.h"
#include "game/settings.h"
#include "game/setups.h"
#include "race/race.h"
#include "sim/contact.h"
#include "sim/control.h"
#include "sim/physics_world.h"
#include "sim/rider.h"
#include "sim/setup.h"
#include "sim/setup_menu.h"
#include "sim/suspension.h"
#include "sim/tyre.h"
#include "sim_ground.h"
#include "sim_lines.h"
#include "sim_race.h"
#include "sim_script.h"

namespace {

// The constant for π, used to turn the degree options (slope, heading) into radians.
constexpr double k_pi = 3.14159265358979323846;

// Every command-line setting with its default; parse_options fills it and main reads it once. The
// race fields are handed on whole to the race run, and a non-empty record_lines folder takes
// precedence over both the race and the free run.
struct Options {
    std::string model = "450sxf(2016)";
    int riders = 1;
    double spacing = 10;
    std::string terrain = "flat"; // flat, slope, none, or track:<name>
    double slope_degrees = 10;
    double heading_degrees = 0;
    double drop = 0;  // tyre clearance above the ground at the start (ft)
    double speed = 0; // starting speed along the heading (ft/s)
    bool at_given = false;
    double at_x = 0, at_z = 0;
    long ticks = 1280;
    long every = 128;
    std::string script_file;
    std::string script_text;
    std::vector<std::string> setup;
    bool apply_menu = false;
    // Any value below 0 leaves every rider on the shared script controls; parse_options only
    // accepts 0 up to 2147483647.
    long random_seed = -1; // >= 0: every rider gets its own random controls
    double erosion = 0;    // the erosion setting, 0 .. 100: wheels wear ruts into the ground
    bool lock = false;     // the ground locked against deformation, as in an online race
    int passes = 1;        // runs over the same ground, each from the start
    SimRaceOptions race;   // --race: a line-up through the race set-up on a shipped track
    std::string record_lines; // --record-lines: folder the recorded robot lines are written into
};

// Prints the option list to stdout for --help, or to stderr after an unknown option.
void usage(FILE* out) {
    fputs("usage: korvane-sim [options]\n"
          "  --model NAME         bike model (default 450sxf(2016))\n"
          "  --riders N           number of riders, side by side (default 1, at most 160)\n"
          "  --spacing FT         distance between riders (default 10)\n"
          "  --terrain KIND       flat, slope, none (free flight) or track:NAME (default flat)\n"
          "  --slope DEG          grade of the slope terrain, rising ahead (default 10)\n"
          "  --heading DEG        turn the riders left about the vertical (default 0: facing -z)\n"
          "  --at X,Z             where the first rider starts (default: the middle of the terrain)\n"
          "  --drop FT            tyre clearance above the ground at the start (default 0)\n"
          "  --speed FT/S         starting speed along the heading (default 0)\n"
          "  --ticks N            ticks to run, 128 per second (default 1280)\n"
          "  --every N            print every N ticks (default 128)\n"
          "  --script FILE        control script: lines of '<seconds> control=value ...'\n"
          "  --inputs TEXT        the same script given inline, lines separated by ';'\n"
          "  --setup KEY=VALUE    a bike setting by its configuration key; applies the menu setup\n"
          "  --random SEED        random controls for every rider, changing every half second\n"
          "  --erode N            erosion setting 0..100: wheels wear ruts (default 0)\n"
          "  --lock               lock the ground against deformation\n"
          "  --passes N           ride the run N times over the same ground (default 1)\n"
          "  --race TRACK         set up a race on tracks/TRACK through the game's race set-up\n"
          "  --lineup CODES       line-up codes by slot, comma-separated (default: --riders robots)\n"
          "  --minutes M, --laps N  race length (default 0 minutes, 5 laps)\n"
          "  --follow FILE        steer along the course's centre-line listing\n"
          "  --pace FT/S          speed on the straights when following (default 30)\n"
          "  --clock N            race clock before the set-up (seeds the roster and start; default 0)\n"
          "  --until-final        end the race once its results are final (--ticks at most)\n"
          "  --skill N            robot skill 0 novice, 1 amateur, 2 expert: the lines file they ride\n"
          "  --learn, --practice  robot line learning on (lines written back); every robot a tester\n"
          "  --course FILE        centre-line listing to measure each rider's progress and stalls along\n"
          "  --until-done         end the race once every rider has finished (at most --ticks)\n"
          "  --quiet-marks        no line for each mark passed\n"
          "  --record-lines DIR   ride the --race track's centre line (--follow) at three paces and write\n"
          "                       the robot lines files lines_novice, lines_amateur, lines_expert into DIR\n",
          out);
}

// Accepts a number only if strtod consumes the whole text and the result is finite. For example,
// "12x" and "" are refused, "1e3" gives 1000, and "inf" or "nan" parse but are rejected by the
// isfinite check.
bool number_from(const char* text, double& out) {
    if (!text || !*text) return false;
    char* end = nullptr;
    out = strtod(text, &end);
    return end && *end == 0 && std::isfinite(out);
}

// One setting into the menu record; false with a reason when the key or value is unknown.
bool set_menu_value(SetupMenu& menu, const std::string& pair, std::string& error) {
    // Splits at the first '=', so a value may itself contain '=' (in "a=b=c" the key is "a" and
    // the value is "b=c").
    size_t eq = pair.find('=');
    if (eq == std::string::npos) {
        error = "'" + pair + "' is not KEY=VALUE";
        return false;
    }
    std::string key = pair.substr(0, eq), value = pair.substr(eq + 1);
    double number = 0;
    bool numeric = number_from(value.c_str(), number);
    // The knobs apply_setup hands to the rider; numbers as given (the rider's setters clamp them).
    const SetupKnob* knob = setup_knob_find(key.c_str());
    // Only knobs marked to_rider are accepted. A known key without that mark falls through to the
    // unknown-setting error.
    if (knob && knob->to_rider) {
        // A numeric knob given a non-numeric value does not stop here; it falls on to the choice
        // checks and ends in the error if the knob has no choice member.
        if (knob->number && numeric) {
            menu.*knob->number = number;
            return true;
        }
        // A two-way choice is on for a yes, an antilock or a number other than 0; a longer one takes
        // its option's number.
        if (knob->choice && knob->options.size() == 2) {
            // Any other text, such as "no", sets the choice to false. For example, "2" is numeric
            // and non-zero, so it turns the choice on.
            menu.*knob->choice = value == "yes" || value == "Yes" || value == "antilock" ||
                                 value == "Antilock" || (numeric && number != 0);
            return true;
        }
        // For a choice of three options, only 0, 1 and 2 pass. A fractional value such as 1.5
        // passes the range test and is truncated to 1 by the cast.
        if (knob->choice && numeric && number >= 0 &&
            number <= static_cast<double>(knob->options.size() - 1)) {
            menu.*knob->choice = static_cast<int>(number);
            return true;
        }
    }
    error = "unknown setting or bad value in '" + pair + "'";
    return false;
}

// Returns false with status 2 on any bad or missing argument, and with status 0 after --help, so
// main can return that status directly. Each option that takes a value consumes the next argument.
bool parse_options(int argc, char** argv, Options& o, int& status) {
    status = 2;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            usage(stdout);
            status = 0;
            return false;
        }
        // The argument after the option, or null at the end of the command line. Flag options
        // never read it.
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        auto need = [&](const char* what) {
            if (!value) fprintf(stderr, "korvane-sim: %s needs %s\n", arg.c_str(), what);
            return value != nullptr;
        };
        double number = 0;
        // Both bounds are inclusive. On success the parsed value is left in `number` for the
        // branch to store.
        auto need_number = [&](double low, double high) {
            if (!need("a number")) return false;
            if (!number_from(value, number) || number < low || number > high) {
                fprintf(stderr, "korvane-sim: bad value for %s: '%s'\n", arg.c_str(), value);
                return false;
            }
            return true;
        };
        if (arg == "--model") {
            if (!need("a model name")) return false;
            o.model = value;
        } else if (arg == "--riders") {
            // The rider count is capped at k_max_riders, the same bound the usage text gives as at
            // most 160.
            if (!need_number(1, k_max_riders)) return false;
            o.riders = static_cast<int>(number);
        } else if (arg == "--spacing") {
            if (!need_number(0, 1000)) return false;
            o.spacing = number;
        } else if (arg == "--terrain") {
            if (!need("flat, slope, none or track:NAME")) return false;
            o.terrain = value;
            // "track:" alone is refused because the prefix must be followed by at least one
            // character of name.
            if (o.terrain != "flat" && o.terrain != "slope" && o.terrain != "none" &&
                !(o.terrain.rfind("track:", 0) == 0 && o.terrain.size() > 6)) {
                fprintf(stderr, "korvane-sim: bad terrain '%s'\n", value);
                return false;
            }
        } else if (arg == "--slope") {
            if (!need_number(-60, 60)) return false;
            o.slope_degrees = number;
        } else if (arg == "--heading") {
            if (!need_number(-360, 360)) return false;
            o.heading_degrees = number;
        } else if (arg == "--at") {
            if (!need("X,Z")) return false;
            if (sscanf(value, "%lf,%lf", &o.at_x, &o.at_z) != 2 || !std::isfinite(o.at_x) ||
                !std::isfinite(o.at_z)) {
                fprintf(stderr, "korvane-sim: bad value for --at: '%s'\n", value);
                return false;
            }
            o.at_given = true;
        } else if (arg == "--drop") {
            if (!need_number(0, 1000)) return false;
            o.drop = number;
        } else if (arg == "--speed") {
            if (!need_number(-500, 500)) return false;
            o.speed = number;
        } else if (arg == "--ticks") {
            // The cast drops any fraction, so "--ticks 10.9" runs 10 ticks.
            if (!need_number(0, 1e9)) return false;
            o.ticks = static_cast<long>(number);
        } else if (arg == "--every") {
            if (!need_number(1, 1e9)) return false;
            o.every = static_cast<long>(number);
        } else if (arg == "--script") {
            if (!need("a file")) return false;
            o.script_file = value;
        } else if (arg == "--inputs") {
            if (!need("a script")) return false;
            o.script_text = value;
            // Turns the inline script's ';' separators into the line breaks sim_script_parse
            // reads.
            for (char& c : o.script_text)
                if (c == ';') c = '\n';
        } else if (arg == "--random") {
            if (!need_number(0, 2147483647)) return false;
            o.random_seed = static_cast<long>(number);
        } else if (arg == "--erode") {
            if (!need_number(0, 100)) return false;
            o.erosion = number;
        } else if (arg == "--lock") {
            // Flags skip the ++i at the end of the loop because they take no value; without the
            // continue, the next option would be swallowed.
            o.lock = true;
            continue;
        } else if (arg == "--race") {
            if (!need("a track name")) return false;
            o.race.track = value;
        } else if (arg == "--lineup") {
            if (!need("codes")) return false;
            if (!sim_race_parse_lineup(value, o.race.codes)) {
                fprintf(stderr, "korvane-sim: bad value for --lineup: '%s'\n", value);
                return false;
            }
        } else if (arg == "--minutes") {
            if (!need_number(0, 60)) return false;
            o.race.minutes = number;
        } else if (arg == "--laps") {
            if (!need_number(0, 1000)) return false;
            o.race.laps = static_cast<int>(number);
        } else if (arg == "--follow") {
            if (!need("a centre-line file")) return false;
            o.race.follow = value;
        } else if (arg == "--pace") {
            if (!need_number(1, 200)) return false;
            o.race.pace = number;
        } else if (arg == "--clock") {
            if (!need_number(0, 2147483647)) return false;
            o.race.clock = static_cast<int32_t>(number);
        } else if (arg == "--until-final") {
            o.race.until_final = true;
            continue;
        } else if (arg == "--skill") {
            if (!need_number(0, 2)) return false;
            o.race.skill = static_cast<int>(number);
        } else if (arg == "--learn") {
            o.race.learn = true;
            continue;
        } else if (arg == "--practice") {
            o.race.practice = true;
            continue;
        } else if (arg == "--until-done") {
            o.race.until_done = true;
            continue;
        } else if (arg == "--course") {
            if (!need("a centre-line file")) return false;
            o.race.course = value;
        } else if (arg == "--quiet-marks") {
            o.race.events = false;
            continue;
        } else if (arg == "--record-lines") {
            if (!need("a folder")) return false;
            o.record_lines = value;
        } else if (arg == "--passes") {
            if (!need_number(1, 1000)) return false;
            o.passes = static_cast<int>(number);
        } else if (arg == "--setup") {
            if (!need("KEY=VALUE")) return false;
            o.setup.push_back(value);
            o.apply_menu = true;
        } else {
            fprintf(stderr, "korvane-sim: unknown option '%s'\n", arg.c_str());
            usage(stderr);
            return false;
        }
        // Steps over the value the option just used.
        ++i;
    }
    return true;
}

// The quaternion of a turn about y by yaw after a pitch about x, as an axis and an angle.
void start_rotation(double pitch, double yaw, double axis[3], double& angle) {
    // Half-angle quaternions (w, x, y, z) for the pitch about x and the yaw about y.
    double qp[4] = {std::cos(pitch / 2), std::sin(pitch / 2), 0, 0};
    double qy[4] = {std::cos(yaw / 2), 0, std::sin(yaw / 2), 0};
    // q = qy * qp
    double q[4] = {qy[0] * qp[0], qy[0] * qp[1], qy[2] * qp[0], -qy[2] * qp[1]};
    double s = std::sqrt(q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    // The angle comes out in [0, 2π]. For example, pitch 0 and yaw 90° give q = (0.707, 0, 0.707,
    // 0), so angle = π/2 about (0, 1, 0).
    angle = 2 * std::atan2(s, q[0]);
    // With no rotation the axis is undefined. Returning +y keeps it a unit vector, and main skips
    // the rotation anyway when the angle is 0.
    if (s < 1e-15) {
        axis[0] = 0;
        axis[1] = 1;
        axis[2] = 0;
        return;
    }
    for (int i = 0; i < 3; ++i)
        axis[i] = q[i + 1] / s;
}

// Lowest tyre clearance of a rider above the ground.
double tyre_clearance(const Terrain* terrain, const Rider& r) {
    // Each wheel's clearance is its centre height minus the tyre's ring and tube radii minus the
    // ground under the centre, with the ground taken as 0 when there is no terrain. The lower of
    // the two wheels is returned, and it is negative when a tyre dips into the ground.
    double lowest = 1e300;
    for (const WheelRecord* w : {&r.front_wheel, &r.rear_wheel}) {
        const dReal* c = dBodyGetPosition(w->body);
        double ground = terrain ? sim_ground_height(*terrain, c[0], c[2]) : 0;
        lowest = std::fmin(lowest, c[1] - w->ring_radius - w->tube_radius - ground);
    }
    return lowest;
}

// Non-finite values are written as null so each output line stays valid JSON.
void print_number(std::string& out, double v, const char* format = "%.4f") {
    char text[64];
    if (std::isfinite(v))
        snprintf(text, sizeof text, format, v);
    else
        snprintf(text, sizeof text, "null");
    out += text;
}

// Writes one JSON object per line. The gear is printed one-based, so stored gear 0 prints as 1.
void print_rider(long tick, const Rider& r) {
    std::string line = "{\"tick\":" + std::to_string(tick) + ",\"time\":";
    print_number(line, tick * k_tick_length);
    line += ",\"rider\":" + std::to_string(r.slot) + ",\"model\":\"" + r.bike.name + "\",\"position\":[";
    const dReal* p = dBodyGetPosition(rider_frame(r));
    for (int i = 0; i < 3; ++i) {
        if (i) line += ",";
        print_number(line, p[i]);
    }
    line += "],\"speed\":";
    print_number(line, rider_speed(r));
    line += ",\"rpm\":";
    print_number(line, rider_engine_rpm(r), "%.0f");
    line += ",\"gear\":" + std::to_string(r.gear + 1) + ",\"fork_travel\":";
    // The fork position is printed negated.
    print_number(line, -rider_fork_position(r));
    line += ",\"shock_travel\":";
    // Shock travel is the linkage stroke at the negated swingarm angle, taken as a fraction of the
    // bike's swingarm travel.
    print_number(line, linkage_at(r.bike, -rider_swingarm_angle(r) / r.bike.swingarm_travel).stroke);
    line += ",\"steering\":";
    print_number(line, rider_steering_angle(r));
    line += ",\"lean\":";
    print_number(line, rider_lean_angle(r));
    line += ",\"tyre_loads\":[";
    print_number(line, wheel_tyre_load(r.front_wheel), "%.1f");
    line += ",";
    print_number(line, wheel_tyre_load(r.rear_wheel), "%.1f");
    line += "],\"crashed\":";
    line += r.crash_counter > 0 ? "true" : "false";
    line += "}\n";
    fputs(line.c_str(), stdout);
}

// How the ground differs from how it started: the deepest rut, the highest heap, the samples changed.
void print_ground(int pass, const Terrain& terrain, const std::vector<float>& original) {
    // Both extremes start at 0, so a ground that only rose reports a deepest rut of 0, and one
    // that only sank reports a highest heap of 0.
    double deepest = 0, highest = 0;
    long changed = 0;
    // Compares only the samples both arrays hold. The differences are measured against the heights
    // before the first pass, so later passes report cumulative wear.
    for (size_t i = 0; i < original.size() && i < terrain.heights.size(); ++i) {
        double d = double(terrain.heights[i]) - original[i];
        deepest = std::fmin(deepest, d);
        highest = std::fmax(highest, d);
        changed += d != 0;
    }
    std::string line = "{\"pass\":" + std::to_string(pass) + ",\"deepest_rut\":";
    print_number(line, deepest < 0 ? -deepest : 0.0, "%.6f");
    line += ",\"highest_heap\":";
    print_number(line, highest, "%.6f");
    line += ",\"changed_samples\":" + std::to_string(changed) +
            ",\"modified\":" + std::to_string(terrain.terrain_modified) + "}\n";
    fputs(line.c_str(), stdout);
}

// The tick being stepped, kept global so the physics message handler can say when a message
// arrived.
long g_tick = 0;

// The script the riders of a race follow when they do not steer along the centre line.
const SimScript* g_race_script = nullptr;
void race_script_inputs(double seconds, float inputs[ControlCount]) {
    sim_script_inputs_at(*g_race_script, seconds, inputs);
}

// Messages longer than the 512-byte buffer are cut short by vsnprintf.
void on_ode_message(int number, const char* format, va_list args) {
    char text[512];
    vsnprintf(text, sizeof text, format, args);
    fprintf(stderr, "korvane-sim: tick %ld: physics message %d: %s\n", g_tick, number, text);
}

} // namespace

int main(int argc, char** argv) {
    Options o;
    int status = 0;
    if (!parse_options(argc, argv, o, status)) return status;

    SimScript script;
    // The inline script comes first and the file's lines are appended after a line break, so both
    // parts make up one script. An empty result is still handed to sim_script_parse.
    std::string script_text = o.script_text;
    if (!o.script_file.empty()) {
        std::ifstream in(o.script_file);
        if (!in) {
            fprintf(stderr, "korvane-sim: can't read script '%s'\n", o.script_file.c_str());
            return 2;
        }
        std::stringstream buffer;
        buffer << in.rdbuf();
        script_text += "\n" + buffer.str();
    }
    std::string error;
    if (!sim_script_parse(script_text, script, error)) {
        fprintf(stderr, "korvane-sim: script %s\n", error.c_str());
        return 2;
    }
    // Recording robot lines ends the program with its own status. The track defaults to tarnwick,
    // and the centre-line listing comes from --follow.
    if (!o.record_lines.empty()) {
        SimLinesOptions lines;
        lines.track = o.race.track.empty() ? "tarnwick" : o.race.track;
        lines.centre = o.race.follow;
        lines.out = o.record_lines;
        lines.laps = o.race.laps;
        return sim_lines_record(lines);
    }
    // A race takes over the rest of the run, with the free-run counts of riders, ticks and print
    // interval handed to it.
    if (!o.race.track.empty()) {
        o.race.riders = o.riders;
        o.race.ticks = o.ticks;
        o.race.every = o.every;
        g_race_script = &script;
        return sim_race_run(o.race, race_script_inputs);
    }
    // The menu setup starts as a new player's: the built-in settings with the Stability 100 level
    // applied, exactly as the game has it before any configuration is read.
    settings_reset();
    // The new player's settings must be in place before the menu record is read from them.
    config_startup_defaults();
    SetupMenu menu;
    setup_menu_from_settings(menu);
    // Settings apply in command-line order, so a key given twice keeps its last value. The first
    // bad pair ends the run with status 2.
    for (const std::string& pair : o.setup)
        if (!set_menu_value(menu, pair, error)) {
            fprintf(stderr, "korvane-sim: %s\n", error.c_str());
            return 2;
        }

    // With "none", terrain stays null: the riders fly free, no contacts are run and clearance is
    // measured from height 0.
    Terrain* terrain = nullptr;
    Terrain generated;
    if (o.terrain == "flat" || o.terrain == "slope") {
        sim_make_terrain(generated, 8, o.terrain == "slope" ? o.slope_degrees * k_pi / 180 : 0);
        // The generated ground is moved into g_terrain, the ground that rut_record and rut_apply
        // are handed, and terrain points at it.
        g_terrain = std::move(generated);
        terrain = &g_terrain;
    } else if (o.terrain.rfind("track:", 0) == 0) {
        // substr(6) strips the "track:" prefix, so "track:tarnwick" loads "@tracks/tarnwick".
        std::string folder = "@tracks/" + o.terrain.substr(6);
        if (!load_terrain(g_terrain, folder.c_str(), 0)) {
            fprintf(stderr, "korvane-sim: can't load the terrain of '%s': %s\n", folder.c_str(),
                    message_line(0));
            return 1;
        }
        terrain = &g_terrain;
    }

    if (!world_create()) {
        fprintf(stderr, "korvane-sim: the physics library could not start\n");
        return 1;
    }
    // The physics library's complaints are figures of the trial too: show them, counted per tick.
    dSetMessageHandler(on_ode_message);
    // Every run begins with a clean race state, the gate already dropped at tick 0 and the clock
    // at 0.
    race_state_reset();
    g_world.gate_drop_tick = 0;
    g_world.clock = 0;

    double start_x = o.at_x, start_z = o.at_z;
    // Without --at the first rider starts mid-terrain. With no terrain and no --at the start is
    // (0, 0).
    if (!o.at_given && terrain) start_x = start_z = terrain->extent / 2;
    // Only the slope terrain pitches the riders, by the same grade it was built with, so they
    // start standing on the incline.
    double pitch = o.terrain == "slope" ? o.slope_degrees * k_pi / 180 : 0;
    double yaw = o.heading_degrees * k_pi / 180;
    double axis[3], angle = 0;
    start_rotation(pitch, yaw, axis, angle);

    // Each pass starts the riders afresh over the ground the passes before have worn.
    if (terrain && o.lock) g_terrain.terrain_locked = 1;
    // A copy of the starting heights, kept for print_ground. It stays empty without terrain.
    std::vector<float> original = terrain ? terrain->heights : std::vector<float>();
    for (int pass = 1; pass <= o.passes; ++pass) {
        // The clock restarts each pass because the script is read by time from the start of a
        // pass.
        g_world.clock = 0;
        std::vector<Rider*> riders;
        for (int i = 0; i < o.riders; ++i) {
            // Messages are cleared before each creation, so the line shown for the first rider
            // comes from its own creation only.
            messages_clear();
            Rider* r = rider_create(o.model.c_str(), i + 1, std::to_string(i + 1).c_str(), nullptr, nullptr,
                                    nullptr, nullptr);
            if (!r) {
                fprintf(stderr, "korvane-sim: can't create a rider\n");
                return 1;
            }
            if (i == 0 && message_line(0)[0]) fprintf(stderr, "korvane-sim: %s\n", message_line(0));
            if (o.apply_menu) apply_setup(*r, menu, {});
            // The riders are rotated before they are moved, so the clearance correction below sees
            // the turned bike's wheel positions.
            if (angle != 0) rider_rotate(*r, axis[0], axis[1], axis[2], angle);
            // Side by side: each rider one spacing to the right of the one before.
            double x = start_x + std::cos(yaw) * o.spacing * i, z = start_z - std::sin(yaw) * o.spacing * i;
            double ground = terrain ? sim_ground_height(*terrain, x, z) : 0;
            rider_translate(*r, x, ground, z);
            // A second lift sets the lowest tyre exactly `drop` above the ground. For example,
            // drop 0.5 with a measured clearance of 1.2 moves the rider down by 0.7.
            rider_translate(*r, 0, o.drop - tyre_clearance(terrain, *r), 0);
            if (o.speed != 0) {
                // The velocity points along the heading in x and z, with nothing vertical.
                double v[3] = {-std::sin(yaw) * o.speed, 0, -std::cos(yaw) * o.speed};
                // Rolling towards -z the top of a wheel moves forwards: a negative turn about its axle (+x).
                double wheel_spin[2] = {
                    -o.speed / (r->bike.front_tyre_ring_radius + r->bike.front_tyre_tube_radius),
                    -o.speed / (r->bike.rear_tyre_ring_radius + r->bike.rear_tyre_tube_radius)};
                // Every body gets the same linear velocity, so the bike starts moving as one
                // piece.
                for (dBodyID body : r->bodies)
                    dBodySetLinearVel(body, v[0], v[1], v[2]);
                dVector3 ax;
                // The axle is taken as each wheel body's local x axis, turned into world space, so
                // the spin stays correct after the start rotation.
                dBodyVectorToWorld(r->bodies[BodyFrontWheel], 1, 0, 0, ax);
                dBodySetAngularVel(r->bodies[BodyFrontWheel], ax[0] * wheel_spin[0], ax[1] * wheel_spin[0],
                                   ax[2] * wheel_spin[0]);
                dBodyVectorToWorld(r->bodies[BodyRearWheel], 1, 0, 0, ax);
                dBodySetAngularVel(r->bodies[BodyRearWheel], ax[0] * wheel_spin[1], ax[1] * wheel_spin[1],
                                   ax[2] * wheel_spin[1]);
            }
            riders.push_back(r);
            // Each rider is registered in the global slots as a robot, slot i holding rider i + 1.
            g_slots[static_cast<size_t>(i)].rider = r;
            g_slots[static_cast<size_t>(i)].kind = Robot;
        }

        float inputs[ControlCount];
        // The random state is derived from the seed. It goes unused when the seed is negative.
        unsigned long long random_state = static_cast<unsigned long long>(o.random_seed) * 2654435761ull + 1;
        std::vector<float> random_inputs(riders.size() * ControlCount, 0.0f);
        // The loop runs to ticks inclusive so the final state prints, and it breaks before
        // stepping that last tick. With 1280 ticks and every 128, each rider prints 11 lines:
        // ticks 0, 128, … 1280.
        for (long tick = 0; tick <= o.ticks; ++tick) {
            g_tick = tick;
            if (tick % o.every == 0)
                for (const Rider* r : riders)
                    print_rider(tick, *r);
            if (tick == o.ticks) break;
            // The script is sampled at the pass's own time: tick × k_tick_length.
            sim_script_inputs_at(script, tick * k_tick_length, inputs);
            // Every 64 ticks, half a second at 128 ticks per second, each rider's block of
            // ControlCount values is redrawn from the generator.
            if (o.random_seed >= 0 && tick % 64 == 0)
                for (float& v : random_inputs) {
                    random_state = random_state * 6364136223846793005ull + 1442695040888963407ull;
                    // The top bits give 0 … 2000, which maps to −1.000 … 1.000 in steps of 0.001.
                    // For example, 1500 gives 0.5.
                    v = static_cast<float>((random_state >> 33) % 2001) / 1000.0f - 1.0f;
                }
            // Each rider takes the controls as the local rider's input step gives them to it.
            for (size_t i = 0; i < riders.size(); ++i)
                rider_apply_inputs(*riders[i],
                                   o.random_seed >= 0 ? &random_inputs[i * ControlCount] : inputs);
            // The world tick's contact step: every rider against the ground and every other rider.
            if (terrain) world_contacts(nullptr, 0);
            // The order within a tick is inputs, contacts, the world step, ruts, the riders' own
            // step, then the clock.
            world_step();
            // With erosion the wheels wear ruts, as in the game's world tick.
            if (terrain && o.erosion > 0)
                for (Rider* r : riders) {
                    // rut_record comes before rut_apply for each rider, and this runs after the
                    // world step.
                    rut_record(g_terrain, *r);
                    rut_apply(g_terrain, *r, float(o.erosion));
                }
            for (Rider* r : riders)
                rider_step(*r);
            ++g_world.clock;
        }
        // Flushes the pass's rider lines before the riders are destroyed and the ground summary is
        // printed.
        fflush(stdout);
        for (Rider* r : riders)
            rider_destroy(r);
        // The slots are emptied so no slot keeps pointing at a destroyed rider when the next pass
        // fills it.
        for (RiderSlot& slot : g_slots)
            slot.rider = nullptr;
        // The ground summary is printed only when the ground can have changed (erosion on) or when
        // several passes are to be compared.
        if (terrain && (o.erosion > 0 || o.passes > 1)) print_ground(pass, *terrain, original);
    }
    // The global race state is reset and the physics world torn down before exit, mirroring the
    // set-up.
    race_state_reset();
    world_destroy();
    return 0;
}
