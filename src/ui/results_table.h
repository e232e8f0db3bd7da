#pragma once
// The results table drawn over the race-information overlay once the first rider of the shown order
// has finished: title, column headings, one row per finished rider (every rider once the results are
// final) with position, plate, laps, gap, best lap time and best lap; once final, the winner's total
// race time and a red line for each rider charged for cutting track.

// Row gap of the rider at order position p in seconds against the rider one place ahead (the leader
// against the second): the difference of their level ticks when both are positive and the
// difference is positive, otherwise 0 (so the leader shows 0.000).
struct MarkView;
double results_row_gap(const MarkView* order, int count, int p);

// Draws the table on the overlay's 50-row text grid (the model view at the grid's first baseline);
// true when it was drawn.
bool results_table_draw(int viewed_slot);
