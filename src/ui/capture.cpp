/*
 * Runs one binding capture at a time in g_capture. capture_start opens every input axis and
 * records its first reading as both start and extreme, and capture_key notes the first named key.
 * capture_run, called each tick, widens each axis's extreme and restarts the settle timer on each
 * new extreme. Once nothing has changed for the settle time, it binds the first axis that
 * travelled far enough, or else the pending key. capture_cancel and each binding clear the record
 * pointer and close the watched handles, except the one handed to a bound record.
 */
#include "ui/capture.h"

#include "base/debug.h"
#include "platform/input.h"
#include "platform/log.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

// How long the winner must be left alone before it is bound (seconds).
constexpr double k_capture_settle = 0.25;
// How far from rest an axis must have moved to win, as a part of its half-range.
constexpr double k_capture_travel = 0.5;
// Where the calibration puts 0 and 1 along the way from rest to the furthest point reached.
constexpr float k_calibration_low = 0.0625f;
// Example: from rest 0.0 to an extreme of -0.8, axis_min is -0.05 and axis_max is -0.75, so the
// range runs the way the axis was moved.
constexpr float k_calibration_high = 0.9375f;

struct WatchedAxis {
    std::string name;
    int handle;
    double start, extreme;
};

struct CaptureState {
    ControlRecord* record = nullptr;
    std::vector<WatchedAxis> axes;
    std::string key_name;
    int key_code = -1;
    double last_change = 0;
};
CaptureState g_capture;

void close_watched(int keep_handle) {
    for (const WatchedAxis& a : g_capture.axes)
        if (a.handle != keep_handle) input_close_axis(a.handle);
    g_capture.axes.clear();
}

void end_capture() {
    g_capture.record = nullptr;
    g_capture.key_name.clear();
    g_capture.key_code = -1;
}

double read_value(int handle) {
    // Scales the raw reading by 1/32768; a raw 16384 reads 0.5, which equals k_capture_travel and
    // does not yet win, since the test is strictly greater.
    return input_read_axis(handle) * (1.0 / 32768);
}

} // namespace

void capture_start(ControlRecord& record, double now) {
    // A capture already running is cancelled first, which closes its axes before new ones are
    // opened.
    if (g_capture.record) capture_cancel();
    g_capture.record = &record;
    g_capture.key_name.clear();
    g_capture.key_code = -1;
    g_capture.last_change = now;
    if (g_debug_level >= 1) log_printf("Watching pots\n");
    const std::vector<std::string>& names = input_axis_names();
    g_capture.axes.reserve(names.size());
    for (const std::string& name : names) {
        int handle = input_open_axis(name.c_str());
        if (g_debug_level >= 1) log_printf("%s %s\n", name.c_str(), handle >= 0 ? "Ok" : "Failed");
        // An axis that fails to open is skipped and can never win.
        if (handle < 0) continue;
        double v = read_value(handle);
        g_capture.axes.push_back(WatchedAxis{name, handle, v, v});
    }
}

void capture_key(int code, double now) {
    if (!g_capture.record) return;
    // Esc is matched both as its character code and as its named key code.
    if (code == k_input_char_esc || code == input_code_for_name("esc")) {
        capture_cancel();
        return;
    }
    if (g_capture.key_code >= 0) return; // the first key pressed is the one taken
    const char* name = input_code_name(code);
    if (!name) return;
    g_capture.key_name = name;
    g_capture.key_code = code;
    g_capture.last_change = now;
}

void capture_cancel() {
    close_watched(-1);
    end_capture();
}

bool capture_run(double now) {
    ControlRecord* record = g_capture.record;
    if (!record) return false;
    // Settling is measured from the last new extreme or captured key, and any new extreme this
    // tick clears it again.
    bool settled = now - g_capture.last_change > k_capture_settle;
    for (WatchedAxis& a : g_capture.axes) {
        double v = read_value(a.handle);
        // Only a reading further from start than the extreme so far counts, so moving back toward
        // rest does not restart the timer.
        if (std::fabs(a.start - v) > std::fabs(a.start - a.extreme)) {
            a.extreme = v;
            g_capture.last_change = now;
            settled = false;
        }
    }
    if (!settled) return false;
    for (const WatchedAxis& a : g_capture.axes) {
        // Axes are tried in the order they were opened; the first one past the travel limit wins,
        // even over a captured key.
        if (std::fabs(a.start - a.extreme) <= k_capture_travel) continue;
        BindingText saved;
        saved.axis_name = a.name;
        saved.axis_min = static_cast<float>(a.start + (a.extreme - a.start) * k_calibration_low);
        saved.axis_max = static_cast<float>(a.start + (a.extreme - a.start) * k_calibration_high);
        int handle = a.handle;
        // Every other watched handle is closed, and the winner's handle stays open for the record.
        close_watched(handle);
        // The record takes over the watched handle instead of opening the axis a second time.
        control_bind(*record, BindingText{});
        // The saved axis values are written after control_bind, so they are what the record ends
        // up holding.
        record->axis_name = saved.axis_name;
        record->axis_min = saved.axis_min;
        record->axis_max = saved.axis_max;
        record->axis_handle = handle;
        end_capture();
        if (g_debug_level >= 1) log_printf("Done watching pots\n");
        return true;
    }
    if (g_capture.key_code >= 0) {
        BindingText saved;
        saved.key_name = g_capture.key_name;
        // The key is bound by name, then the captured code is set, and only then are all axes
        // closed.
        control_bind(*record, saved);
        record->key_code = g_capture.key_code;
        close_watched(-1);
        end_capture();
        return true;
    }
    // No axis travelled far enough and no key was pressed, so the watching goes on.
    return false;
}

bool capture_active() {
    return g_capture.record != nullptr;
}

const ControlRecord* capture_record() {
    return g_capture.record;
}

void capture_reset() {
    g_capture.axes.clear();
    end_capture();
}
