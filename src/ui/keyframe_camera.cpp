/*
 * Converts camera orientations between 3x3 rotation matrices and quaternions, keeps a keyframe
 * list in ascending tick order, and evaluates a camera pose at any clock. keyframes_insert and
 * keyframes_remove_nearest keep that order, and keyframes_evaluate depends on it when it scans for
 * the first keyframe later than the clock. Evaluation blends each position coordinate and each
 * quaternion component with the same cubic over four neighbouring keyframes. It then renormalises
 * the quaternion and turns it back into a matrix with rotation_from_quaternion, while the field of
 * view is blended linearly.
 */
#include "ui/keyframe_camera.h"

#include <cmath>

void quaternion_from_rotation(const float m[9], float q[4]) {
    // m[r * 3 + c]; the usual branch on the largest diagonal term keeps the square root well away
    // from zero.
    double m00 = m[0], m01 = m[1], m02 = m[2], m10 = m[3], m11 = m[4], m12 = m[5], m20 = m[6], m21 = m[7],
           m22 = m[8];
    // Worked case: the identity matrix has trace 3, so s = sqrt(4) * 2 = 4, w = 1 and x = y = z =
    // 0.
    double trace = m00 + m11 + m22;
    double x, y, z, w;
    if (trace > 0) {
        double s = std::sqrt(trace + 1) * 2;
        w = 0.25 * s;
        x = (m21 - m12) / s;
        y = (m02 - m20) / s;
        z = (m10 - m01) / s;
    } else if (m00 > m11 && m00 > m22) {
        double s = std::sqrt(1 + m00 - m11 - m22) * 2;
        w = (m21 - m12) / s;
        x = 0.25 * s;
        y = (m01 + m10) / s;
        z = (m02 + m20) / s;
    } else if (m11 > m22) {
        double s = std::sqrt(1 + m11 - m00 - m22) * 2;
        w = (m02 - m20) / s;
        x = (m01 + m10) / s;
        y = 0.25 * s;
        z = (m12 + m21) / s;
    } else {
        double s = std::sqrt(1 + m22 - m00 - m11) * 2;
        w = (m10 - m01) / s;
        x = (m02 + m20) / s;
        y = (m12 + m21) / s;
        z = 0.25 * s;
    }
    double length = std::sqrt(x * x + y * y + z * z + w * w);
    // A zero or NaN length fails this test, because the negated comparison also catches NaN, and
    // the result falls back to the identity quaternion.
    if (!(length > 0)) length = 1, x = y = z = 0, w = 1;
    q[0] = float(x / length);
    q[1] = float(y / length);
    q[2] = float(z / length);
    q[3] = float(w / length);
}

void rotation_from_quaternion(const float q[4], float m[9]) {
    double x = q[0], y = q[1], z = q[2], w = q[3];
    double n = x * x + y * y + z * z + w * w;
    // A zero or NaN norm is treated as the identity; any other norm is absorbed by s = 2 / n, so a
    // quaternion that is not unit length still yields a pure rotation.
    if (!(n > 0)) x = y = z = 0, w = 1, n = 1;
    double s = 2 / n;
    m[0] = float(1 - s * (y * y + z * z));
    m[1] = float(s * (x * y - z * w));
    m[2] = float(s * (x * z + y * w));
    m[3] = float(s * (x * y + z * w));
    m[4] = float(1 - s * (x * x + z * z));
    m[5] = float(s * (y * z - x * w));
    m[6] = float(s * (x * z - y * w));
    m[7] = float(s * (y * z + x * w));
    m[8] = float(1 - s * (x * x + y * y));
}

void keyframes_insert(std::vector<CameraKeyframe>& keys, const CameraKeyframe& key) {
    // The scan passes every keyframe whose tick is not later than the new one. With ticks 10, 20,
    // 20, 30, a new keyframe at 20 goes in at index 3, after the existing equal ticks.
    size_t at = 0;
    while (at < keys.size() && keys[at].tick <= key.tick)
        ++at;
    keys.insert(keys.begin() + long(at), key);
}

bool keyframes_remove_nearest(std::vector<CameraKeyframe>& keys, int32_t clock) {
    if (keys.empty()) return false;
    if (keys.size() == 1) {
        keys.clear();
        return true;
    }
    // after becomes the index of the first keyframe later than clock. A clock before all keyframes
    // removes the first one, and a clock at or past the last keyframe removes the last one.
    size_t after = 0;
    while (after < keys.size() && keys[after].tick <= clock)
        ++after;
    size_t remove;
    if (after == 0)
        remove = 0;
    else if (after == keys.size())
        remove = keys.size() - 1;
    else
        remove = double(clock) - keys[after - 1].tick <= double(keys[after].tick) - clock ? after - 1 : after;
    keys.erase(keys.begin() + long(remove));
    return true;
}

namespace {

// One coordinate of the cubic through P0 and P1 with slopes from the neighbours Pm and Pn.
double spline(double pm, double p0, double p1, double pn, double a, double b, double t) {
    // a and b are the neighbouring intervals measured in units of this segment's length. Dividing
    // by them rescales the neighbour's change to this segment's time scale before it is averaged
    // with the segment's own change. A zero interval, which happens at the list's ends where the
    // neighbour is the keyframe itself, gives a flat tangent.
    double m0 = a > 0 ? ((p1 - p0) + (p0 - pm) / a) / 2 : 0;
    double m1 = b > 0 ? ((p1 - p0) + (pn - p1) / b) / 2 : 0;
    // Hermite form: the result is p0 at t = 0 and p1 at t = 1, with slopes m0 and m1; substituting
    // t = 1 gives exactly p1.
    return p0 + m0 * t + (3 * (p1 - p0) - 2 * m0 - m1) * t * t + (2 * (p0 - p1) + m0 + m1) * t * t * t;
}

void pose_of(const CameraKeyframe& key, CameraPose& pose) {
    for (int i = 0; i < 3; ++i)
        pose.position[i] = key.position[i];
    rotation_from_quaternion(key.rotation, pose.rotation);
    pose.fov = key.fov;
}

} // namespace

bool keyframes_evaluate(const std::vector<CameraKeyframe>& keys, double clock, CameraPose& pose) {
    if (keys.empty()) return false;
    size_t count = keys.size();
    size_t i = 0;
    // i ends at the first keyframe strictly later than clock. A clock exactly on a keyframe's tick
    // therefore makes that keyframe k0 with t = 0, which returns its own pose.
    while (i < count && !(keys[i].tick > clock))
        ++i;
    if (i == count) {
        pose_of(keys[count - 1], pose);
        return true;
    }
    if (i == 0) {
        pose_of(keys[0], pose);
        return true;
    }
    const CameraKeyframe& k0 = keys[i - 1];
    const CameraKeyframe& k1 = keys[i];
    // Neighbours clamp to the list's ends, so on the first segment km is k0 itself and a becomes
    // 0.
    const CameraKeyframe& km = keys[i >= 2 ? i - 2 : 0];
    const CameraKeyframe& kn = keys[i + 1 < count ? i + 1 : count - 1];
    double d = double(k1.tick) - k0.tick;
    // Example: k0 at tick 100, k1 at tick 200 and clock 150 give t = 0.5; a km at tick 0 then
    // gives a = 1.
    double t = d > 0 ? (clock - k0.tick) / d : 0;
    t = t < 0 ? 0 : t > 1 ? 1 : t;
    double a = d > 0 ? (double(k0.tick) - km.tick) / d : 0;
    double b = d > 0 ? (double(kn.tick) - k1.tick) / d : 0;
    for (int c = 0; c < 3; ++c)
        pose.position[c] =
            d > 0 ? spline(km.position[c], k0.position[c], k1.position[c], kn.position[c], a, b, t)
                  : k0.position[c];
    // Quaternions q and -q are the same rotation: take the neighbours on K1's side so the
    // interpolation turns the short way.
    auto aligned = [&](const CameraKeyframe& k, double out[4]) {
        double dot = 0;
        for (int c = 0; c < 4; ++c)
            dot += double(k.rotation[c]) * k1.rotation[c];
        for (int c = 0; c < 4; ++c)
            out[c] = dot < 0 ? -double(k.rotation[c]) : k.rotation[c];
    };
    double qm[4], q0[4], qn[4];
    aligned(km, qm);
    aligned(k0, q0);
    aligned(kn, qn);
    float q[4];
    double length = 0;
    double v[4];
    for (int c = 0; c < 4; ++c) {
        // k1's quaternion is the alignment reference and is used as it is. The blended components
        // are not unit length between keyframes, which is why they are normalised below.
        v[c] = d > 0 ? spline(qm[c], q0[c], k1.rotation[c], qn[c], a, b, t) : q0[c];
        length += v[c] * v[c];
    }
    length = std::sqrt(length);
    for (int c = 0; c < 4; ++c)
        q[c] = length > 0 ? float(v[c] / length) : (c == 3 ? 1.0f : 0.0f);
    rotation_from_quaternion(q, pose.rotation);
    pose.fov = k0.fov + (double(k1.fov) - k0.fov) * t;
    return true;
}
