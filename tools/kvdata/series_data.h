#pragma once
// The shipped points series: one championship over the shipped tracks (motos and rounds), written as
// "series/tarnwick_valley.series".
#include <string>

constexpr const char* k_series_file = "series/tarnwick_valley.series";

// The series file's text.
std::string series_text();
