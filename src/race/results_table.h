#pragma once
// The results table the HUD shows over the race once the leader of the shown order has finished:
// "Unofficial Results" while riders are still out, "Final Results" once the results are final, a row
// per finisher (every rider once final) with its place, plate, laps, gap to the rider ahead and best
// lap, then the winner's race time and a line for every rider charged for cutting.
#include <string>
#include <vector>

struct ResultsRow {
    int place = 0; // 1-based
    std::string plate, laps, gap, best_time, best_lap;
    bool viewed = false;
};

struct ResultsTable {
    bool shown = false; // the leader of the shown order has finished
    bool final = false;
    std::string title;
    std::vector<ResultsRow> rows;
    std::string total_time;             // "Total Race Time: ..." once final
    std::vector<std::string> penalties; // once final: "%3s penalized ..."
};

// Fills the table for the viewed slot from the shown order.
void results_table_build(int viewed_slot, ResultsTable& out);

// Width of the table in text lines (its bands are this wide).
constexpr float k_results_table_width = 19;
// Draws the table with the text font, the top left at the modelview's origin, one unit per text line,
// lines going down. Returns the number of lines drawn (0 when the table is not shown).
int results_table_draw(int viewed_slot);
