#pragma once
// The remainder of a floored division: always within 0..n-1 for n > 0, so an index stepped back past
// the start of a ring lands at its end instead of before its first entry.
inline int floor_mod(int a, int n) {
    int r = a % n;
    return r < 0 ? r + n : r;
}
