#pragma once
// The world advances in fixed ticks of 1/128 s; tick numbers are signed 32-bit counts.
constexpr double k_tick_length = 1.0 / 128.0;
constexpr int k_ticks_per_second = 128;
