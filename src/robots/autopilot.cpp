/*
 * Drives robot riders a tick at a time, setting each Rider's throttle, brakes, clutch, steering
 * and foot from a path of LinePoints held in its RobotRider. autopilot_drive moves path_target on
 * as points are reached, asks pick_line for more path near its end, and runs the gate start until
 * five seconds after the drop. After that it calls cruise, or recovery_drive while the recovery
 * counter is above 0. The RobotRider carries the state kept between ticks: path_target,
 * advance_tick (the stall timers measure from it), recovery, launch_time, smooth_throttle and
 * grip_limited_tick.
 */
#include "robots/autopilot.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/random.h"
#include "platform/log.h"
#include "robots/line_pick.h"
#include "sim/control.h"
#include "sim/engine.h"
#include "sim/falls.h"
#include "sim/rider.h"
#include "sim/setup.h"
#include "track/lap_marks.h"
#include "track/terrain.h"
#include "track/tiles.h"
#include "track/track_objects.h"

// autopilot_step skips index 0. set_personality matches names only from index 1 and falls back to
// 1, and start_procedure clamps the index to 1 .. k_personality_count - 1, so the start never
// reads "empty".
const Personality k_personalities[k_personality_count] = {
    {"empty", 0, 0, 0, 0, 0},           {"pando", 0, 0, 1.0f, 0.2f, 0.4f},
    {"kelvo", 2, 1, 10.0f, 0.2f, 0.4f}, {"suvel", 1, 0, 10.0f, 0.0f, 0.1f},
    {"tester", 3, 3, 1.0f, 0.2f, 0.4f},
};

namespace {

constexpr double k_pi = 3.14159265358979323846;
// Seconds per tick: tick counts times k_h are compared with limits in seconds, such as the 3 s
// stall and the 40 s retarget.
constexpr double k_h = k_tick_length;
// Gravity in the lean relation r = v² / (g · load · tan lean), and in wheel_load's division of
// contact force by weight.
constexpr double k_g = 32;

double clamp01(double x) {
    return std::clamp(x, 0.0, 1.0);
}

double dot3(const double a[3], const double b[3]) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

bool crashed(const Rider& r) {
    return r.crash_counter > 0;
}

// Frame state read once per tick.
struct FrameState {
    double position[3];
    double velocity[3];
    double forward[3]; // the frame's forward axis (-third column of its rotation)
    double v;
    VelocityFrame frame;
};

// Reads the frame body once per tick. ODE rotation matrices are 3x4 row-major, so R[2], R[6] and
// R[10] form the third column.
FrameState frame_state(const Rider& r) {
    FrameState s{};
    dBodyID frame = r.bodies[BodyFrame];
    const dReal* p = dBodyGetPosition(frame);
    const dReal* v = dBodyGetLinearVel(frame);
    const dReal* R = dBodyGetRotation(frame);
    for (int a = 0; a < 3; ++a) {
        s.position[a] = p[a];
        s.velocity[a] = v[a];
    }
    s.forward[0] = -R[2];
    s.forward[1] = -R[6];
    s.forward[2] = -R[10];
    s.v = std::sqrt(dot3(s.velocity, s.velocity));
    s.frame = velocity_frame(s.velocity);
    return s;
}

// "Hold" at the gate: foot down, second gear, clutch out, both brakes on, bars straight.
void hold(Rider& r, float throttle) {
    // A crashed rider puts no foot down and gets no throttle; every control setter below keeps the
    // same rule.
    r.sit_dab = crashed(r) ? 0 : 1;
    setup_set_flag(r, AutoShift, false);
    r.clutch = 0;
    r.front_brake = r.rear_brake = 1;
    r.steer = 0;
    rider_set_gear(r, 1);
    r.throttle = crashed(r) ? 0 : throttle;
}

void autopilot_launch(Rider& r, double s) {
    // s is the time in seconds since the launch, and c ramps from 0 to 1 over the first 0.25 s: at
    // s = 0.1, c = 0.4, so the clutch is 0.4 engaged and the foot 0.6 down. For the first 0.1875 s
    // (4s < 0.75) the gear is held with shifting off; after that the automatic shift takes over.
    double c = clamp01(4 * s);
    if (4 * s < 0.75) {
        setup_set_flag(r, AutoShift, false);
        rider_set_gear(r, 1);
    } else {
        setup_set_flag(r, AutoShift, true);
    }
    r.throttle = crashed(r) ? 0 : 1;
    r.sit_dab = crashed(r) ? 0 : float(1 - c);
    r.clutch = float(c);
    r.front_brake = r.rear_brake = 0;
    r.steer = 0;
}

// Throttle, brakes and clutch towards the target speed V.
void autopilot_speed(Rider& r, double v, double V) {
    // In the air only the pitch is steered, and local[0] is the frame's angular velocity about its
    // own x axis. Full throttle is given when the rear is above the front and local[0] is below 0,
    // or when the pitch rate passes -π/4. Otherwise the throttle is cut, and with the front more
    // than 1 above the rear and the rate at least -π/8 the rear brake goes on.
    if (!rider_wheel_touching(r.rear_wheel)) {
        r.front_brake = r.rear_brake = 0;
        r.clutch = 1;
        dBodyID frame = r.bodies[BodyFrame];
        const dReal* w = dBodyGetAngularVel(frame);
        dVector3 local;
        dBodyVectorFromWorld(frame, w[0], w[1], w[2], local);
        double rear_y = dBodyGetPosition(r.rear_wheel.body)[1];
        double front_y = dBodyGetPosition(r.front_wheel.body)[1];
        if ((!(rear_y > front_y) || local[0] >= 0) && local[0] >= -k_pi / 4) {
            r.throttle = 0;
            if (rear_y + 1 < front_y && local[0] >= -k_pi / 8) {
                r.clutch = 0;
                r.rear_brake = 1; // the rear brake brings the nose down
            } else {
                r.clutch = 0.125f;
            }
        } else {
            r.throttle = crashed(r) ? 0 : 1; // the nose drops fast: throttle lifts it
            r.clutch = 0.125f;
        }
        return;
    }
    // On the ground the throttle is full up to V - 1, fades linearly to none at V, and then the
    // brakes ramp in to full at V + 1. With V = 20, v = 19.5 gives e = 0.5 and throttle 0.5, while
    // v = 21.5 gives e = 2.5, throttle 0 and brake 1.
    double throttle = 1, brake = 0;
    if (!(v < V - 1)) {
        double e = v - (V - 1);
        if (e < 1) {
            throttle = 1 - e;
        } else {
            throttle = 0;
            brake = clamp01(e - 1);
        }
    }
    r.throttle = crashed(r) ? 0 : float(throttle);
    r.front_brake = r.rear_brake = float(brake);
    if (r.gear > 0) {
        r.clutch = 1;
    } else {
        // engine_speed is converted from radians per second to rpm. In gear 0 or below, the clutch
        // closes linearly from 1000 rpm below the bike's auto_downshift_rpm to fully engaged at
        // it.
        double rpm = r.engine_speed * 60 / (2 * k_pi);
        r.clutch = float(clamp01((rpm - (r.bike.auto_downshift_rpm - 1000)) / 1000));
    }
}

// First index k in i .. min(i + 20, n) - 1 starting two airborne points; -1 when none.
int airborne_pair(const RobotRider& robot, int i) {
    // A negative speed marks an airborne path point. Only pairs within 20 points of i are
    // searched.
    int n = int(robot.path.size());
    for (int k = std::max(i, 0); k < std::min(i + 20, n) - 1; ++k)
        if (robot.path[size_t(k)].speed < 0 && robot.path[size_t(k + 1)].speed < 0) return k;
    return -1;
}

// Indices past either end give the end point. The path must hold at least one point, which
// autopilot_drive checks before cruise or recovery_drive run.
const LinePoint& point_clamped(const RobotRider& robot, int index) {
    int n = int(robot.path.size());
    return robot.path[size_t(std::clamp(index, 0, n - 1))];
}

// Sum of the vertical contact forces of the touching wheels over the rider's weight, so 1 means
// the ground carries exactly that weight. Non-finite feedback is left out.
double wheel_load(const Rider& r) {
    double f = 0;
    for (const WheelRecord* w : {&r.front_wheel, &r.rear_wheel})
        if (rider_wheel_touching(*w) && std::isfinite(w->feedback.f1[1])) f += w->feedback.f1[1];
    return f / (k_g * r.total_mass);
}

// Speed of the tyre's contact point; cruise uses the front tyre's value to measure how far it
// slides.
double contact_speed(const WheelRecord& w) {
    return std::sqrt(double(w.contact_velocity[0]) * w.contact_velocity[0] +
                     double(w.contact_velocity[1]) * w.contact_velocity[1] +
                     double(w.contact_velocity[2]) * w.contact_velocity[2]);
}

// The nearest rider ahead whose footprint crosses this robot's; -1 when none.
int traffic_rider(const Rider& self, const FrameState& s) {
    int best = -1;
    double best_d = 1e300;
    for (int slot = 0; slot < k_max_riders; ++slot) {
        const Rider* o = g_slots[size_t(slot)].rider;
        if (!o || o == &self) continue;
        const dReal* q = dBodyGetPosition(o->bodies[BodyFrame]);
        double dx = q[0] - s.position[0], dz = q[2] - s.position[2];
        double reach = 8 + s.v + 1 + rider_speed(*o);
        if (dx * dx + dz * dz > reach * reach) continue; // footprints this far apart cannot meet
        const dReal* w = dBodyGetLinearVel(o->bodies[BodyFrame]);
        double qp[3] = {q[0], q[1], q[2]}, wv[3] = {w[0], w[1], w[2]};
        if (!footprints_cross(s.position, s.velocity, qp, wv)) continue;
        VelocityFrame of = velocity_frame(wv);
        // ahead_own is minus how far the other lies in front along this rider's travel, and
        // ahead_other is minus how far this rider lies in front along the other's. For two riders
        // on one heading 10 apart, the follower sees -10 < 10 and keeps the leader; the leader
        // sees 10 < -10, which is false, and skips the follower.
        double ahead_own = dx * s.frame.back[0] + dz * s.frame.back[2];
        double ahead_other = -dx * of.back[0] - dz * of.back[2];
        if (!(ahead_own < ahead_other)) continue;
        double d = dx * dx + dz * dz;
        if (d < best_d) {
            best_d = d;
            best = slot;
        }
    }
    return best;
}

void cruise(Rider& r, RobotRider& robot, const FrameState& s) {
    int32_t clock = g_world.clock;
    // After more than 3 s without path_target advancing, recovery is set to 3, and autopilot_drive
    // counts it down by one at each point reached. This tick's controls are left as they were.
    if ((clock - robot.advance_tick) * k_h > 3) {
        robot.recovery = 3; // stalled for 3 s
        return;
    }
    r.sit_dab = 0;
    int n = int(robot.path.size());
    double pos = path_position(robot, s.position, s.forward);
    int i = int(pos);
    double v = s.v;
    double speed_i = std::fabs(point_clamped(robot, i).speed);
    // Target speed interpolated between the path points around pos: speeds 10 and 14 with pos =
    // 5.25 give V = 11. Speeds are taken as magnitudes because airborne points store them
    // negative.
    double V = speed_i + (std::fabs(point_clamped(robot, i + 1).speed) - speed_i) * (pos - i);

    int k = airborne_pair(robot, i);
    double Tj = 1e6;
    if (k >= 0) {
        const LinePoint& pi = point_clamped(robot, i);
        double d = std::hypot(std::hypot(pi.x - s.position[0], pi.y - s.position[1]), pi.z - s.position[2]);
        // Tj estimates the seconds until the jump: 0.25 s for each path point from i to k, plus
        // the time to reach point i at the present speed. 1e6 means no jump within reach.
        Tj = (k - i) * 0.25 + (v > 1e-3 ? d / v : 1e6);
    }

    ControlState c;
    control_state(r, c);
    double phi = c.lean, p = c.roll;
    double load = wheel_load(r);
    // gamma is the load factor used in the lean relation, the wheel load less 1 but never below 1.
    // The roll-rate limit lambda shrinks as gamma grows, and K is the gain from lean error to roll
    // rate.
    double gamma = std::max(1.0, load - 1);
    double r0 = turn_radius(v, gamma, phi);
    double lambda = k_pi / gamma;
    double K = 4;

    int other = traffic_rider(r, s);
    if (other >= 0) {
        const Rider& o = *g_slots[size_t(other)].rider;
        TrafficOther t{};
        const dReal* q = dBodyGetPosition(o.bodies[BodyFrame]);
        const dReal* w = dBodyGetLinearVel(o.bodies[BodyFrame]);
        for (int a = 0; a < 3; ++a) {
            t.position[a] = q[a];
            t.velocity[a] = w[a];
        }
        // Traffic ahead may only lower V; the last argument is the number of seconds since the
        // gate drop.
        V = traffic_speed(robot, r0, s.frame, s.position, v, V, t, (clock - g_world.gate_drop_tick) * k_h);
    }

    LinePoint T;
    // Before the first lap mark the aim point is 4 points ahead. After it, straight counts how
    // many of the next six points lie ahead within a slope of 1/8 of the travel. f stays 1 up to
    // three straight points and falls to 14/17 at six, softening the gain K and the roll limit.
    if (r.timing.marks_passed <= 0) {
        T = path_at(robot, pos + 4);
    } else {
        int straight = 0;
        for (int j = i + 1; j < std::min(i + 7, n); ++j) {
            const LinePoint& q = robot.path[size_t(j)];
            double d[3] = {q.x - s.position[0], q.y - s.position[1], q.z - s.position[2]};
            double ahead = -dot3(d, s.frame.back), side = dot3(d, s.frame.side);
            if (ahead > 0 && std::fabs(side) <= ahead * 0.125) ++straight;
        }
        double f = clamp01((20.0 - straight) / 17);
        K = 4 * f;
        lambda *= f;
        if (Tj >= 2) {
            // On a straight (more than 4 straight points) and nearly upright (lean under π/8) the
            // aim is 3 points ahead; otherwise it is 2.
            T = path_at(robot, pos + (straight > 4 && std::fabs(phi) < k_pi / 8 ? 3 : 2));
        } else {
            // Within 2 s of a jump the aim slides from point i+3 towards this rider's position
            // shifted by the jump's three-point chord (point k+3 minus point k). b is 0 at Tj = 2
            // and 1 at Tj = 1.5, for example 0.5 at Tj = 1.75.
            double b = clamp01((2 - Tj) * 2);
            const LinePoint& a3 = point_clamped(robot, i + 3);
            const LinePoint& k0 = point_clamped(robot, k);
            const LinePoint& k3 = point_clamped(robot, k + 3);
            T = a3;
            T.x = float(a3.x + ((k3.x - k0.x) + s.position[0] - a3.x) * b);
            T.y = float(a3.y + ((k3.y - k0.y) + s.position[1] - a3.y) * b);
            T.z = float(a3.z + ((k3.z - k0.z) + s.position[2] - a3.z) * b);
        }
    }

    double target[3] = {T.x, T.y, T.z};
    double Rt = turn_radius_to(r0, s.frame, s.position, target);
    // The lean that turns on radius Rt at speed v under load gamma; like turn_radius, it has the
    // opposite sign to the radius.
    double phi_t = std::atan2(-v * v / Rt, k_g * gamma);

    // Grip: the lean may not pass the ground's bank by more than the tyres hold.
    double wanted = phi_t;
    dBodyID frame = r.bodies[BodyFrame];
    // bank is the present lean less the sideways tilt of the ground normal in frame axes. The
    // target lean is kept within atan(mu), capped at 3π/8, of that bank. The clamp runs for points
    // i+4 down to i and then where the front wheel will be in 0.25 s, and each clamp narrows the
    // one before.
    auto limit_at = [&](double x, double z) {
        TerrainVec nw = terrain_triangle_normal(g_terrain, float(x), float(z));
        dVector3 nl;
        dBodyVectorFromWorld(frame, nw.x, nw.y, nw.z, nl);
        double bank = phi - std::atan2(nl[0], nl[1]);
        double mu = tile_friction(g_terrain, terrain_tile_at(g_terrain, float(x), float(z)), 0);
        double alpha = std::min(std::atan(mu), 3 * k_pi / 8);
        phi_t = std::clamp(phi_t, bank - alpha, bank + alpha);
    };
    for (int j = i + 4; j >= i; --j) {
        const LinePoint& q = point_clamped(robot, j);
        limit_at(q.x, q.z);
    }
    {
        const dReal* fp = dBodyGetPosition(r.front_wheel.body);
        const dReal* fv = dBodyGetLinearVel(r.front_wheel.body);
        limit_at(fp[0] + 0.25 * fv[0], fp[2] + 0.25 * fv[2]);
    }
    // When grip cuts the lean, V is capped at the speed whose lean for Rt equals the allowed one:
    // sqrt(tan|phi_t| · gamma · |Rt| · g), with |Rt| capped at 1e6. The tick is stored for the
    // throttle smoothing below.
    if (phi_t != wanted) {
        double limited = std::sqrt(std::tan(std::fabs(phi_t)) * gamma * std::min(std::fabs(Rt), 1e6) * k_g);
        if (std::isfinite(limited)) V = std::min(V, limited);
        robot.grip_limited_tick = clock;
    }

    bool front_down = rider_wheel_touching(r.front_wheel);
    // m scales the throttle: it is 1 with the front contact still and falls to 0 as that contact
    // slides at 16. Below 7.5 the bike is held upright with m = 1, and from 7.5 to 10 both lean
    // and m fade in; v = 8.75 gives cl = 0.5, half the target lean.
    double m = 1;
    if (front_down) m = clamp01((16 - contact_speed(r.front_wheel)) / 16);
    if (v < 7.5) {
        phi_t = 0;
        m = 1;
    } else if (v < 10) {
        double cl = clamp01((v - 7.5) * 0.4);
        phi_t *= cl;
        m = 1 - (1 - m) * cl;
    }
    // Within 3 s of a jump, e runs from 0 at Tj = 3 to 1 at Tj = 1. It restores full throttle,
    // raises V towards the larger of v and the point's speed plus 2, and narrows the allowed lean
    // from π/2 to π/16. Over the full 3 s it also pulls the roll limit towards π/8.
    if (Tj < 3) {
        double e = clamp01((3 - Tj) / 2);
        m = m + (1 - m) * e;
        V = V + (std::max(v, speed_i + 2) - V) * e;
        double lim = k_pi / 2 - 7 * k_pi / 16 * e;
        phi_t = std::clamp(phi_t, -lim, lim);
        lambda = lambda + (k_pi / 8 - lambda) * clamp01((3 - Tj) / 3);
    }

    // Roll-rate command from the lean error. Leaning further in the present direction is limited
    // to lambda, while rolling back towards upright may go at twice that.
    double rate = K * (phi_t - phi);
    double limit = ((rate >= 0 && phi >= 0) || (rate < 0 && phi < 0)) ? lambda : 2 * lambda;
    rate = std::clamp(rate, -limit, limit);

    setup_set_value(r, FullLockSpeed, 1);
    setup_set_value(r, RestrictedLockSpeed, 50);
    // The restricted lock angle grows from 1° to 5° (given in radians) as the commanded roll rate
    // reaches π, and is capped at π/4.
    setup_set_value(r, RestrictedLockAngle,
                    float(std::clamp((1 + 4 * clamp01(std::fabs(rate) / k_pi)) * k_pi / 180, 0.0, k_pi / 4)));

    double servo = steering_servo(c, c.slip);
    double steer;
    // Off the ground, and landing front first while the rear is still in the air, the bars follow
    // the front tyre: a roll-rate command there turns the bars to full lock as the front touches and
    // lays the bike down.
    if (!front_down || !rider_wheel_touching(r.rear_wheel)) {
        steer = servo;
    } else {
        // e lets at most 0.125 of the roll-rate error through, and g = 4 · (roll - rate + e) is
        // the bar command for the wanted rate. w gives g full weight with the front contact still
        // and none once the contact slides at 4.
        double e = std::clamp(rate - p, -0.125, 0.125);
        double g = (p - (rate - e)) * 4;
        double w = clamp01((4 - contact_speed(r.front_wheel)) / 4);
        // On grip the bars command the roll rate; as the front slides they follow the tyre's path.
        steer = servo + (g - servo) * w;
    }
    r.steer = float(std::clamp(steer, -1.0, 1.0));

    autopilot_speed(r, v, V);

    // smooth_throttle shapes the throttle. For 0.125 s after a grip limit the throttle may rise by
    // only 1/32 per tick but drop at once; otherwise it may rise at once but drop by only 1/32 per
    // tick.
    double q = m * r.throttle, next;
    if (clock * k_h >= robot.grip_limited_tick * k_h + 0.125)
        next = std::min(std::max(q, robot.smooth_throttle - 1.0 / 32), 1.0);
    else
        next = std::max(std::min(q, robot.smooth_throttle + 1.0 / 32), 0.0);
    robot.smooth_throttle = float(next);
    r.throttle = crashed(r) ? 0 : float(clamp01(next));
}

void recovery_drive(Rider& r, RobotRider& robot, const FrameState& s) {
    int32_t clock = g_world.clock;
    int n = int(robot.path.size());
    // After 40 s stalled, path_target jumps to clock % n, a point picked by the clock, and the
    // stall timer restarts. recovery is set to 3 again.
    if ((clock - robot.advance_tick) * k_h > 40) {
        // After 40 s without progress the robot tries another point of its path.
        robot.recovery = 3;
        robot.path_target = clock % n;
        robot.advance_tick = clock;
    }
    const LinePoint& P = point_clamped(robot, robot.path_target);
    double pos = path_position(robot, s.position, s.forward);
    int k = airborne_pair(robot, int(pos));
    ControlState c;
    control_state(r, c);
    // For the first 19 s after the last advance the robot rides slowly to P: V is 15, or 5 when
    // below 10 and leaning past 1/6. The lean limit lambda is 1/6 below 10, grows to 1/2 at 20 (v
    // = 15 gives 1/3) and is 0.5 above 20.
    if ((clock - robot.advance_tick) * k_h <= 19) {
        double V = 15, lambda = 0.5, v = s.v;
        r.sit_dab = 0;
        if (v < 10) {
            r.sit_dab = crashed(r) ? 0 : 1;
            lambda = 1.0 / 6;
            if (std::fabs(c.lean) > 1.0 / 6) V = 5;
        } else if (v < 20) {
            lambda = (1.0 / 3 + (2.0 / 3) * (v - 10) / 10) / 2;
        }
        dVector3 local;
        dBodyGetPosRelPoint(r.bodies[BodyFrame], P.x, P.y, P.z, local);
        double x = local[0], z = local[2];
        double phi_t;
        // Local z is negative ahead. Inside a 45° cone ahead the lean is proportional to the
        // target's sideways offset; outside it the full lambda is used, with the sign the
        // proportional rule would give.
        if (std::fabs(x) <= -z)
            phi_t = std::clamp(0.5 * x / z, -lambda, lambda);
        else
            phi_t = x >= 0 ? -lambda : lambda;
        // recovery is put back to 3 while the target is more than about 14° off straight ahead (-z
        // < 4|x|) or a jump lies within 8 points. So it counts down only while the robot is lined
        // up and clear of jumps.
        if (-z < 4 * std::fabs(x) || (k >= 0 && k < int(pos) + 8)) robot.recovery = 3;
        double rate = std::clamp(4 * (phi_t - c.lean), -4.0, 4.0);
        // The bars steer from the roll-rate error with gain 2, clamped to full lock.
        r.steer = float(std::clamp(2 * (c.roll - rate), -1.0, 1.0));
        autopilot_speed(r, v, V);
        return;
    }
    // Stuck for more than 19 s: the bike is pushed towards its target, its bars straightened.
    const dReal* fp = dBodyGetPosition(r.front_wheel.body);
    double from[3] = {fp[0], fp[1], fp[2]};
    double direction[3];
    recovery_push_direction(robot, from, P, direction);
    // Only the horizontal direction is used: the front wheel is pushed towards speed 5 that way.
    // The frame also gets an upward force of half its weight (16 is half of k_g) each tick, and
    // the bars are steered against their angle and rate.
    double target[3] = {direction[0] * 5, 0, direction[2] * 5};
    push_velocity(r.front_wheel.body, 2000, target);
    dBodyAddForce(r.bodies[BodyFrame], 0, r.total_mass * 16, 0);
    r.steer = float(std::clamp(-(c.steer_angle + c.steer_rate) / 4, -1.0, 1.0));
    r.sit_dab = crashed(r) ? 0 : 1;
    r.clutch = 0;
    r.throttle = 0;
    r.front_brake = r.rear_brake = 0;
}

// The start: blips of the throttle at the gate, then held open against the brakes, the launch at
// the robot's reaction time after the drop and two seconds straight on. True while it is in charge.
bool start_procedure(Rider& r, RobotRider& robot) {
    // Times are in seconds, and T5 is the launch mark. Before T5 the sign of launch_time gives the
    // phase: a positive value is when the next throttle blip starts, a negative one is minus when
    // it ends. 0 means unset and is replaced by a random start within 2 s.
    double t = g_world.clock * k_h, G = g_world.gate_drop_tick * k_h, T5 = k_launch_mark * k_h;
    float& L = robot.launch_time;
    if (L == 0) L = float(2 * random_uniform());
    // Until T5 each blip lasts 0.25 to 0.75 s, and each pause 2 to 2.5 s, with no blip scheduled
    // past T5.
    if (t < T5) {
        if (L < 0) {
            hold(r, 1);
            if (t > -L) L = float(std::min(t + 2 + 0.5 * random_uniform(), T5));
        } else {
            hold(r, 0);
            if (t > L) L = float(-(t + 0.25 + 0.5 * random_uniform()));
        }
        return true;
    }
    // After T5 the throttle stays shut for a further 0.125 to 0.5 s. From then on it is held open
    // against the brakes, and L becomes the launch time: the drop plus the personality's random
    // reaction time.
    if (L <= T5) L = float(T5 + 0.125 + 0.375 * random_uniform());
    if (L < G) {
        if (t < L) {
            hold(r, 0);
            return true;
        }
        const Personality& p = k_personalities[std::clamp(robot.personality, 1, k_personality_count - 1)];
        L = float(G + p.reaction_min + (p.reaction_max - p.reaction_min) * random_uniform());
    }
    if (t < L) {
        hold(r, 1);
        return true;
    }
    // Two seconds of launch follow; after that autopilot_drive hands over to cruise or
    // recovery_drive.
    if (t < L + 2) {
        autopilot_launch(r, t - L);
        return true;
    }
    return false;
}

} // namespace

void recovery_push_direction(RobotRider& robot, const double from[3], const LinePoint& target,
                             double out[3]) {
    // Horizontal unit vector towards the target, stored in robot.recovery_direction so it can be
    // reused when the distance vanishes.
    double dx = target.x - from[0], dz = target.z - from[2];
    double len = std::hypot(dx, dz);
    if (len > 1e-6 && std::isfinite(len)) {
        robot.recovery_direction[0] = dx / len;
        robot.recovery_direction[1] = 0;
        robot.recovery_direction[2] = dz / len;
    } // standing on the target: the last direction holds
    for (int a = 0; a < 3; ++a)
        out[a] = robot.recovery_direction[a];
}

void set_personality(Rider& rider, const char* name) {
    RobotRider& robot = robot_of(rider);
    for (int i = 1; i < k_personality_count; ++i)
        if (name && strcmp(name, k_personalities[i].name) == 0) {
            robot.personality = i;
            return;
        }
    // An unknown or null name is logged and index 1 is used.
    log_printf("auto pilot personality '%s' not found\n", name ? name : "");
    robot.personality = 1;
}

double turn_radius(double v, double load, double lean) {
    double t = std::tan(lean);
    // A near-zero lean, a speed that is zero or non-finite, or a radius beyond k_straight_radius
    // gives k_straight_radius, which is positive. Otherwise the radius has the opposite sign to
    // tan(lean): v = 20, load 1 and tan(lean) = 0.5 give -400 / 16 = -25.
    if (!(std::fabs(t) > 1e-9) || !(v > 1e-6)) return k_straight_radius;
    double r = -v * v / (k_g * load * t);
    if (!std::isfinite(r) || std::fabs(r) > k_straight_radius) return k_straight_radius;
    return r;
}

VelocityFrame velocity_frame(const double v[3]) {
    VelocityFrame f{};
    // back is the unit vector against the velocity, or +z when the rider is almost still. side is
    // back turned a quarter round the vertical with no y part, and up is +y.
    double len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    double u[3] = {0, 0, 1};
    if (len > 1e-9)
        for (int a = 0; a < 3; ++a)
            u[a] = -v[a] / len;
    f.side[0] = u[2];
    f.side[1] = 0;
    f.side[2] = -u[0];
    f.up[1] = 1;
    for (int a = 0; a < 3; ++a)
        f.back[a] = u[a];
    return f;
}

double turn_radius_to(double r0, const VelocityFrame& f, const double position[3], const double target[3]) {
    double d[3] = {target[0] - position[0], target[1] - position[1], target[2] - position[2]};
    // The target in frame axes: x across along side, z ahead. A target level with or behind the
    // rider gives a tight radius of ±10 on its side.
    double x = dot3(d, f.side), z = -dot3(d, f.back);
    if (z <= 0) return x >= 0 ? 10 : -10;
    // n is the point of the present arc (centre at r0 along side) nearest the target, or the point
    // beside the target when going straight.
    double nx, nz;
    if (std::fabs(r0) >= k_straight_radius || !std::isfinite(r0)) {
        nx = 0; // going straight: the nearest point of the path is beside the target
        nz = z;
    } else {
        double cx = x - r0, cz = z;
        double len = std::hypot(cx, cz);
        if (len > 1e-9) {
            nx = r0 + cx * std::fabs(r0) / len;
            nz = cz * std::fabs(r0) / len;
        } else {
            nx = x;
            nz = z;
        }
    }
    // The aim overshoots to the point beyond the target by twice its offset from the present arc.
    // The radius returned belongs to the circle through the rider, tangent to the travel, that
    // passes through this point: (x² + z²) / (2x). Going straight with the target at x = 1, z = 10
    // gives n = (0, 10), x' = 3 and a radius of 109 / 6 ≈ 18.2.
    double xp = x - 2 * (nx - x), zp = z - 2 * (nz - z);
    if (std::fabs(xp) < 1e-6) xp = xp < 0 ? -1e-6 : 1e-6;
    return (xp * xp + zp * zp) / (2 * xp);
}

// Fractional index of the rider along the path. It searches back from path_target - 1 for the last
// point behind along forward, then interpolates where the ahead distance crosses zero between that
// point and the next: -1 and 3 give j + 0.25. If the next point is not ahead, j + 1 is returned;
// if no point up to path_target - 1 is behind, 0.
double path_position(const RobotRider& robot, const double position[3], const double forward[3]) {
    int n = int(robot.path.size());
    if (n == 0) return 0;
    auto ahead = [&](int j) {
        const LinePoint& q = robot.path[size_t(j)];
        double d[3] = {q.x - position[0], q.y - position[1], q.z - position[2]};
        return dot3(d, forward);
    };
    double a_next = 0;
    bool have_next = false;
    for (int j = std::min(robot.path_target - 1, n - 1); j >= 0; --j) {
        double a = ahead(j);
        if (a < 0) {
            if (j + 1 < n) {
                if (!have_next) a_next = ahead(j + 1);
                if (a_next > 0) return j + std::clamp(-a / (a_next - a), 0.0, 1.0);
            }
            return j + 1;
        }
        a_next = a;
        have_next = true;
    }
    return 0;
}

LinePoint path_at(const RobotRider& robot, double index) {
    int n = int(robot.path.size());
    if (n == 0) return LinePoint{};
    // Both ends are clamped, and an index at or below 0, or NaN, gives the first point. Position,
    // speed and roll are interpolated linearly.
    if (!(index > 0)) return robot.path[0];
    if (index >= n - 1) return robot.path[size_t(n - 1)];
    int j = int(index);
    double f = index - j;
    const LinePoint& a = robot.path[size_t(j)];
    const LinePoint& b = robot.path[size_t(j + 1)];
    LinePoint p;
    p.x = float(a.x + (b.x - a.x) * f);
    p.y = float(a.y + (b.y - a.y) * f);
    p.z = float(a.z + (b.z - a.z) * f);
    p.speed = float(a.speed + (b.speed - a.speed) * f);
    p.roll = float(a.roll + (b.roll - a.roll) * f);
    return p;
}

double traffic_speed(RobotRider& robot, double r0, const VelocityFrame& f, const double position[3], double v,
                     double V, const TrafficOther& other, double t) {
    // a sets the follow margin. It is 0 until 3 s after the drop and 1 by 5 s, then falls from 20
    // s on to 0.2 at 100 s and after; at t = 60 it is 0.6.
    double tp = std::min(t, 100.0);
    double a = clamp01((t - 3) / 2) * clamp01((120 - tp) / 100);
    double dd[3] = {other.position[0] - position[0], other.position[1] - position[1],
                    other.position[2] - position[2]};
    double d = std::sqrt(dot3(dd, dd));
    // D runs from the centre of the present turn (r along side) to the other rider. Removing its
    // component from the other's velocity leaves the other's motion round that centre.
    double r = std::fabs(r0) >= k_straight_radius ? 0 : r0;
    double D[3] = {other.position[0] - (position[0] + r * f.side[0]), other.position[1] - position[1],
                   other.position[2] - (position[2] + r * f.side[2])};
    if (std::fabs(r0) >= k_straight_radius) {
        // Going straight the turn's centre is out of reach: only the other's motion across the
        // travel is taken off.
        for (int k = 0; k < 3; ++k)
            D[k] = f.side[k];
    }
    double DD = dot3(D, D);
    double w[3] = {other.velocity[0], other.velocity[1], other.velocity[2]};
    if (DD > 1e-12) {
        double along = dot3(w, D) / DD;
        for (int k = 0; k < 3; ++k)
            w[k] -= along * D[k];
    }
    // ws is the speed of what remains of the other's motion, counted only when it goes the same
    // way as this rider.
    double ws = dot3(w, f.back) < 0 ? std::sqrt(dot3(w, w)) : 0;
    // The gap is 12 to 20, growing with a. Far off, g is the seconds needed to slow to ws braking
    // at 5 per second, and x is how far this rider would then be past the other. Once x passes
    // -gap, V moves towards ws over 3 units and the ridden lines are cleared. For example, v = 20,
    // ws = 10, d = 20 and a = 0 give g = 2, x = -10 and k = 2/3.
    double gap = 8 * a + 12;
    if (d >= gap) {
        if (ws < V) {
            double g = (v - ws) / 5;
            double x = v * g - 2.5 * g * g - (ws * g + d);
            if (x > -gap) {
                double k = clamp01((x + gap) / 3);
                V = V + (ws - V) * k;
                for (int32_t& line : robot.ridden_lines)
                    line = 0;
            }
        }
        return V;
    }
    // Inside the gap V is held to the other's speed, less up to a quarter of it as a grows.
    return std::min(V, (1 - 0.25 * a) * ws);
}

// Each footprint is a rectangle 4 wide, reaching 4 + speed in front of the rider and 4 behind.
// Only a strict crossing of an edge of one with an edge of the other returns true; edges that just
// touch, or one rectangle wholly inside the other, give false.
bool footprints_cross(const double p[3], const double v[3], const double q[3], const double w[3]) {
    // Corners of a rider's rectangle in (x, z).
    auto corners = [](const double at[3], const double vel[3], double out[4][2]) {
        VelocityFrame f = velocity_frame(vel);
        double speed = std::hypot(std::hypot(vel[0], vel[1]), vel[2]);
        const double side[2] = {-2, 2};
        const double back[2] = {-(4 + speed), 4};
        int k = 0;
        for (int bi = 0; bi < 2; ++bi)
            for (int si = 0; si < 2; ++si) {
                int s = bi == 0 ? si : 1 - si; // walk round the rectangle
                out[k][0] = at[0] + f.side[0] * side[s] + f.back[0] * back[bi];
                out[k][1] = at[2] + f.side[2] * side[s] + f.back[2] * back[bi];
                ++k;
            }
    };
    double a[4][2], b[4][2];
    corners(p, v, a);
    corners(q, w, b);
    auto cross = [](const double o[2], const double e[2], const double x[2]) {
        return (e[0] - o[0]) * (x[1] - o[1]) - (e[1] - o[1]) * (x[0] - o[0]);
    };
    for (int i = 0; i < 4; ++i) {
        const double* a0 = a[i];
        const double* a1 = a[(i + 1) % 4];
        for (int j = 0; j < 4; ++j) {
            const double* b0 = b[j];
            const double* b1 = b[(j + 1) % 4];
            double c1 = cross(a0, a1, b0), c2 = cross(a0, a1, b1);
            double c3 = cross(b0, b1, a0), c4 = cross(b0, b1, a1);
            if (((c1 > 0 && c2 < 0) || (c1 < 0 && c2 > 0)) && ((c3 > 0 && c4 < 0) || (c3 < 0 && c4 > 0)))
                return true;
        }
    }
    return false;
}

void autopilot_step(Rider& r, const AutopilotRace& race) {
    RobotRider& robot = robot_of(r);
    // Riders of personality 0 are not driven; the others are driven with line picking on.
    if (robot.personality == 0) return;
    autopilot_drive(r, robot, race, true);
}

void autopilot_drive(Rider& r, RobotRider& robot, const AutopilotRace& race, bool pick_lines) {
    // The assists are set again on every call: wheelie stop on both wheels, antilock on both
    // brakes and automatic shifting. The start code may turn shifting off again within the same
    // tick.
    setup_set_stop_wheelies(r, StopWheeliesBoth);
    setup_set_flag(r, FrontAntilock, true);
    setup_set_flag(r, RearAntilock, true);
    setup_set_flag(r, AutoShift, true);

    FrameState s = frame_state(r);
    int32_t clock = g_world.clock;
    int n = int(robot.path.size());
    // A point counts as reached within 60 horizontally, or 30 while recovery is 3. It is not taken
    // when it is more than 4 away and the path segment into it (longer than 1) runs against the
    // frame's forward. Each advance restarts the stall timer and counts recovery down, and passing
    // the last point clears the path.
    if (robot.path_target < n) {
        const LinePoint& P = robot.path[size_t(robot.path_target)];
        double R = robot.recovery == 3 ? 30 : 60;
        double dx = P.x - s.position[0], dz = P.z - s.position[2];
        double d2 = dx * dx + dz * dz;
        if (d2 < R * R) {
            bool against = false;
            if (d2 > 16 && robot.path_target > 0) {
                const LinePoint& A = robot.path[size_t(robot.path_target - 1)];
                double sx = P.x - A.x, sy = P.y - A.y, sz = P.z - A.z;
                if (sx * sx + sy * sy + sz * sz > 1 && sx * s.forward[0] + sz * s.forward[2] < 0)
                    against = true;
            }
            if (!against) {
                ++robot.path_target;
                robot.advance_tick = clock;
                if (robot.path_target >= n) {
                    robot.path.clear();
                    robot.path_target = 0;
                }
                if (robot.recovery > 0) --robot.recovery;
            }
        }
    }

    n = int(robot.path.size());
    // With 10 or fewer points left, pick_line is asked for more path. The personality's far mode
    // is used when the race lead, in seconds, exceeds lead_seconds; otherwise its near mode is
    // used.
    if (pick_lines && robot.path_target >= n - 10 && g_line_store.sections > 0 && !r.timing.finished) {
        int section = section_wrap(g_line_store, robot.plan_section);
        if (section_line_count(g_line_store, section) > 0) {
            const Personality& p = k_personalities[robot.personality];
            int mode = race.lead_ticks * k_h > p.lead_seconds ? p.far_mode : p.near_mode;
            int picked_section = robot.plan_section;
            if (pick_line(r, robot, s.position, s.forward, mode) &&
                section_wrap(g_line_store, picked_section) == 0) {
                int m = int(robot.path.size());
                const LinePoint& first = robot.path[0];
                int j = 1;
                for (; j < m; ++j) {
                    const LinePoint& q = robot.path[size_t(j)];
                    double dx = q.x - first.x, dy = q.y - first.y, dz = q.z - first.z;
                    if (dx * dx + dy * dy + dz * dz > 100) break;
                }
                robot.path_target = std::min(j, m - 1);
                robot.advance_tick = 30 * k_ticks_per_second;
            }
        }
    }

    n = int(robot.path.size());
    // With no path left the rider stands still on both brakes with the foot down.
    if (robot.path_target >= n) {
        r.throttle = 0;
        r.clutch = 0;
        r.front_brake = r.rear_brake = 1;
        r.steer = 0;
        r.sit_dab = crashed(r) ? 0 : 1;
        return;
    }
    // Until 5 s after the gate drop, the start procedure drives for as long as it returns true.
    if (clock * k_h < g_world.gate_drop_tick * k_h + 5 && start_procedure(r, robot)) return;
    if (robot.recovery == 0)
        cruise(r, robot, s);
    else
        recovery_drive(r, robot, s);
}

// Gives a point to realign the rider to, and none before the gate drop, before the first lap mark
// or after the finish. A driving robot gets its path target. Riders of personality 0 get the point
// 4 on from their nearest point of their section's best line, running into the next section's line
// if needed; when that nearest point is the line's last, the next section is tried once. Otherwise
// realign_target_from_course decides.
bool robot_realign_target(const Rider& rider, double target[3]) {
    if (g_world.clock < g_world.gate_drop_tick) return false;
    if (rider.timing.marks_passed <= 0 || rider.timing.finished) return false;
    const RobotRider& robot = robot_of(rider);
    if (robot.personality != 0 && robot.path_target < int(robot.path.size())) {
        const LinePoint& p = robot.path[size_t(robot.path_target)];
        target[0] = p.x;
        target[1] = p.y;
        target[2] = p.z;
        return true;
    }
    if (robot.personality == 0 && g_line_store.sections > 0) {
        const TimingGates& gates = g_track_objects.gates;
        int section = section_of(gates, rider.timing.marks_passed);
        const dReal* at = dBodyGetPosition(rider.bodies[BodyFrame]);
        for (int tries = 0; tries < 2; ++tries, ++section) {
            const RacingLine* best = best_line(g_line_store, section);
            if (!best || best->points.size() < 2) break;
            size_t nearest = 0;
            double nd = 1e300;
            for (size_t k = 0; k < best->points.size(); ++k) {
                const LinePoint& q = best->points[k];
                double d = (q.x - at[0]) * (q.x - at[0]) + (q.y - at[1]) * (q.y - at[1]) +
                           (q.z - at[2]) * (q.z - at[2]);
                if (d < nd) {
                    nd = d;
                    nearest = k;
                }
            }
            if (nearest + 1 == best->points.size()) continue;
            const LinePoint* q = nullptr;
            if (nearest + 4 < best->points.size()) {
                q = &best->points[nearest + 4];
            } else {
                const RacingLine* next = best_line(g_line_store, section + 1);
                if (next && !next->points.empty()) {
                    // Carries the 4-point step into the next section's line, clamped to its last
                    // point: nearest point 8 of a 10-point line gives index 2.
                    size_t at_next = std::min(nearest + 4 - best->points.size(), next->points.size() - 1);
                    q = &next->points[at_next];
                }
            }
            if (!q) break; // the next section has no line: the gate below
            target[0] = q->x;
            target[1] = q->y;
            target[2] = q->z;
            return true;
        }
    }
    return realign_target_from_course(rider, target);
}
