#pragma once
// What the engine sound tests measure in a stretch of sound: the loudness envelope and the period at
// which it repeats.
#include <cmath>
#include <cstddef>
#include <vector>

// The loudness envelope: the rectified signal smoothed over a millisecond (at `rate` samples a
// second), without its mean. Its repetition is the rate of the combustion events, whatever the pipe
// rings at in between.
inline std::vector<float> envelope(const std::vector<float>& x, double rate = 44100) {
    std::vector<float> e(x.size());
    double level = 0, mean = 0;
    const double k = 1 - std::exp(-1000.0 / rate);
    for (size_t i = 0; i < x.size(); ++i) {
        level += (std::fabs(double(x[i])) - level) * k;
        e[i] = float(level);
        mean += level;
    }
    if (!x.empty()) mean /= double(x.size());
    for (float& v : e)
        v -= float(mean);
    return e;
}

// The lag (samples) of the strongest normalised autocorrelation peak within [lo, hi], from sample
// `begin` on, refined between samples by a parabola through the peak and its neighbours. Needs
// lo >= 1 and x longer than begin + hi + 2.
inline double autocorrelation_peak(const std::vector<float>& x, size_t begin, int lo, int hi) {
    size_t n = x.size() - begin - size_t(hi) - 1;
    double best = -1e30;
    int best_lag = lo;
    std::vector<double> r(size_t(hi + 2), 0);
    for (int lag = lo - 1; lag <= hi + 1; ++lag) {
        double s = 0, e0 = 0, e1 = 0;
        for (size_t i = begin; i < begin + n; ++i) {
            s += double(x[i]) * x[i + size_t(lag)];
            e0 += double(x[i]) * x[i];
            e1 += double(x[i + size_t(lag)]) * x[i + size_t(lag)];
        }
        r[size_t(lag)] = s / std::sqrt(e0 * e1 + 1e-30);
    }
    for (int lag = lo; lag <= hi; ++lag)
        if (r[size_t(lag)] > best) best = r[size_t(lag)], best_lag = lag;
    double a = r[size_t(best_lag - 1)], b = r[size_t(best_lag)], c = r[size_t(best_lag + 1)];
    double d = a - 2 * b + c;
    return best_lag + (d != 0 ? 0.5 * (a - c) / d : 0);
}
