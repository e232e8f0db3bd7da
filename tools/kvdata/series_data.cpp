#include "series_data.h"

#include "output.h"

#include <vector>

namespace {

// A motocross points scale: 25 for a win down to 1 for twentieth, nothing further back.
std::vector<int> moto_scale() {
    std::vector<int> points = {25, 22, 20, 18, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1};
    points.resize(40, 0);
    return points;
}

// Championship points for the overall places of a round: 50 down to 1.
std::vector<int> round_scale() {
    std::vector<int> points = {50, 44, 40, 36, 32, 30, 28, 26, 24, 22, 20, 18, 16, 14, 12, 10, 8, 6, 4, 2, 1};
    points.resize(40, 0);
    return points;
}

std::string numbers(const std::vector<int>& values) {
    std::string text;
    for (size_t i = 0; i < values.size(); ++i) {
        text += format_text("%d", values[i]);
        text += i % 20 == 19 ? "\n" : " ";
    }
    return text;
}

struct SeriesEventBuild {
    const char* name;
    const char* track;
    int minutes, laps;
    bool ends_round;
};

} // namespace

std::string series_text() {
    // Fourteen robots of the roster's plates and the player; three rounds: two motos at tarnwick, a
    // single race on the testbed field and three short motos back at tarnwick.
    const std::vector<int> competitors = {21, 27, 33, 38, 42, 47, 55, 61, 66, 73, 78, 84, 90, 97};
    const SeriesEventBuild events[] = {
        {"Tarnwick Opener Moto 1", "tarnwick", 0, 2, false},
        {"Tarnwick Opener Moto 2", "tarnwick", 0, 2, true},
        {"Testbed Sprint", "testbed", 0, 5, true},
        {"Tarnwick Finale Moto 1", "tarnwick", 0, 1, false},
        {"Tarnwick Finale Moto 2", "tarnwick", 0, 1, false},
        {"Tarnwick Finale Moto 3", "tarnwick", 0, 1, true},
    };
    std::string text = "\"Tarnwick Valley Championship\"\n";
    text += format_text("%d Amateur\n", int(competitors.size()));
    text += numbers(competitors) + "\n";
    text += format_text("%d\n", int(sizeof events / sizeof events[0]));
    std::vector<int> none(40, 0);
    for (const SeriesEventBuild& e : events) {
        text += format_text("\n\"%s\" %s\n%d %d\n", e.name, e.track, e.minutes, e.laps);
        text += numbers(moto_scale());
        text += numbers(e.ends_round ? round_scale() : none);
    }
    return text;
}
