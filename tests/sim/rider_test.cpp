#include <cmath>
#include <cstdarg>
#include <cstring>

#include "sim/rider_body.h"
#include "sim_fixture.h"

namespace {

constexpr double k_pi = 3.14159265358979323846;

using RiderTest = SimTest;

void expect_at(const dReal* p, const float* want, const char* what) {
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(p[i], want[i], 1e-6) << what << " axis " << i;
}

// The inertia tensor's axis of least moment, by power iteration on (trace * 1 - I).
void least_inertia_axis(const dMass& m, double out[3]) {
    double trace = m.I[0] + m.I[5] + m.I[10];
    double v[3] = {0.3, 0.6, 0.7};
    for (int it = 0; it < 500; ++it) {
        double w[3];
        for (int r = 0; r < 3; ++r)
            w[r] = trace * v[r] - (m.I[r * 4] * v[0] + m.I[r * 4 + 1] * v[1] + m.I[r * 4 + 2] * v[2]);
        double len = std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]);
        for (int r = 0; r < 3; ++r)
            v[r] = w[r] / len;
    }
    if (v[1] < 0)
        for (double& c : v)
            c = -c;
    memcpy(out, v, sizeof v);
}

double angle_between(const double a[3], double x, double y, double z) {
    double len = std::sqrt(x * x + y * y + z * z);
    double d = (a[0] * x + a[1] * y + a[2] * z) / len;
    return std::acos(std::fabs(std::fmin(1.0, d)));
}

TEST_F(RiderTest, BodiesAndJointsWhereTheModelPutsThem) {
    Rider& r = make();
    const BikeInfo& b = r.bike;
    expect_at(dBodyGetPosition(r.bodies[BodyFrame]), b.frame_position, "frame");
    expect_at(dBodyGetPosition(r.bodies[BodyFrontWheel]), b.front_axle, "front wheel");
    expect_at(dBodyGetPosition(r.bodies[BodyRearWheel]), b.rear_axle, "rear wheel");
    expect_at(dBodyGetPosition(r.bodies[BodyForkUpper]), b.steering_head, "fork upper");
    expect_at(dBodyGetPosition(r.bodies[BodyForkLower]), b.fork_lower_position, "fork lower");
    expect_at(dBodyGetPosition(r.bodies[BodySwingarm]), b.swingarm_position, "swingarm");
    expect_at(dBodyGetPosition(r.bodies[BodyRider]), b.rider_position, "rider");

    dVector3 a;
    dJointGetHingeAnchor(r.joints[JointFrontAxle], a);
    expect_at(a, b.front_axle, "front axle anchor");
    dJointGetHingeAnchor(r.joints[JointRearAxle], a);
    expect_at(a, b.rear_axle, "rear axle anchor");
    dJointGetHingeAnchor(r.joints[JointSteering], a);
    expect_at(a, b.steering_head, "steering anchor");
    dJointGetHingeAnchor(r.joints[JointSwingarm], a);
    expect_at(a, b.swingarm_pivot, "pivot");
    dJointGetHinge2Anchor(r.joints[JointRider], a);
    const float far[3] = {0, b.rider_position[1], -50};
    expect_at(a, far, "rider hinge anchor");

    EXPECT_EQ(dJointGetBody(r.joints[JointFrontAxle], 0), r.bodies[BodyForkLower]);
    EXPECT_EQ(dJointGetBody(r.joints[JointFrontAxle], 1), r.bodies[BodyFrontWheel]);
    EXPECT_EQ(dJointGetBody(r.joints[JointSteering], 0), r.bodies[BodyForkUpper]);
    EXPECT_EQ(dJointGetBody(r.joints[JointSteering], 1), r.bodies[BodyFrame]);
    EXPECT_EQ(dJointGetBody(r.joints[JointFork], 1), r.bodies[BodyForkLower]);
    EXPECT_EQ(dJointGetBody(r.joints[JointSwingarm], 0), r.bodies[BodySwingarm]);
    EXPECT_EQ(dJointGetBody(r.joints[JointRider], 0), r.bodies[BodyRider]);

    double dy = b.steering_head[1] - b.fork_lower_position[1],
           dz = b.steering_head[2] - b.fork_lower_position[2];
    dJointGetHingeAxis(r.joints[JointSteering], a);
    double steer_axis[3] = {a[0], a[1], a[2]};
    EXPECT_NEAR(angle_between(steer_axis, 0, dy, dz), 0, 1e-9);
    EXPECT_NEAR(dJointGetHingeParam(r.joints[JointSteering], dParamHiStop), k_pi / 4, 1e-12);
    EXPECT_NEAR(dJointGetSliderParam(r.joints[JointFork], dParamLoStop), -b.fork_travel, 1e-7);
    EXPECT_NEAR(dJointGetHingeParam(r.joints[JointSwingarm], dParamLoStop), -b.swingarm_travel, 1e-7);
    EXPECT_DOUBLE_EQ(rider_fork_position(r), 0);
    EXPECT_DOUBLE_EQ(rider_swingarm_angle(r), 0);
}

TEST_F(RiderTest, MassesAddUpAndLieAlongTheirParts) {
    for (const char* model : {"450sxf(2016)", "yz125", "rs50yz"}) {
        Rider& r = make(model);
        double sum = 0;
        for (dBodyID body : r.bodies) {
            dMass m;
            dBodyGetMass(body, &m);
            EXPECT_DOUBLE_EQ(m.c[0], 0);
            EXPECT_DOUBLE_EQ(m.c[1], 0);
            EXPECT_DOUBLE_EQ(m.c[2], 0);
            sum += m.mass;
        }
        EXPECT_NEAR(sum, r.total_mass, 1e-12) << model;
    }
    Rider& r = riders[0][0];
    EXPECT_NEAR(r.total_mass, 13.95875, 1e-5);
    const BikeInfo& b = r.bike;
    // The fork's long cylinders lie along the fork, from the lower body up to the steering head.
    dMass fork;
    dBodyGetMass(r.bodies[BodyForkUpper], &fork);
    double axis[3];
    least_inertia_axis(fork, axis);
    EXPECT_NEAR(angle_between(axis, 0, b.steering_head[1] - b.fork_lower_position[1],
                              b.steering_head[2] - b.fork_lower_position[2]),
                0, 1e-6);
    // The swingarm's boxes lie along the line from the pivot to the rear axle.
    dMass arm;
    dBodyGetMass(r.bodies[BodySwingarm], &arm);
    least_inertia_axis(arm, axis);
    EXPECT_NEAR(
        angle_between(axis, 0, b.rear_axle[1] - b.swingarm_pivot[1], b.rear_axle[2] - b.swingarm_pivot[2]), 0,
        1e-6);
    // The tyre ring lies in the y-z plane, so the moment about the axle (x) is the largest.
    dMass wheel;
    dBodyGetMass(r.bodies[BodyFrontWheel], &wheel);
    EXPECT_GT(wheel.I[0], wheel.I[5]);
    EXPECT_NEAR(wheel.I[5], wheel.I[10], 1e-9);
}

int g_solver_messages = 0;
void count_solver_message(int, const char*, va_list) {
    ++g_solver_messages;
}

TEST_F(RiderTest, SteeringStaysWithinItsStops) {
    Rider& r = make();
    setup_set_value(r, MaxSteeringForce, 0); // the steering aid adds nothing to the torque below
    dSetMessageHandler(count_solver_message);
    g_solver_messages = 0;
    for (double sign : {1.0, -1.0}) {
        rider_reset_pose(r);
        double worst = 0, settled = 0;
        for (int i = 0; i < 256; ++i) {
            // The largest torque the steering may ever apply, held against the stop.
            dVector3 axis;
            dJointGetHingeAxis(r.joints[JointSteering], axis);
            double t = 1000 * sign;
            dBodyAddTorque(r.bodies[BodyForkUpper], axis[0] * t, axis[1] * t, axis[2] * t);
            dBodyAddTorque(r.bodies[BodyFrame], -axis[0] * t, -axis[1] * t, -axis[2] * t);
            rider_set_input(r, Steer, static_cast<float>(sign * 5));
            tick({&r});
            double angle = std::fabs(rider_steering_angle(r));
            worst = std::fmax(worst, angle);
            if (i >= 32) settled = std::fmax(settled, angle);
        }
        // Slamming into the stop overshoots by at most one tick's swing, then it holds.
        EXPECT_LT(worst, k_pi / 4 + 0.1) << "sign " << sign;
        EXPECT_NEAR(settled, k_pi / 4, 0.002) << "sign " << sign;
        EXPECT_FLOAT_EQ(std::fabs(r.steer), 1);
    }
    EXPECT_EQ(g_solver_messages, 0);
}

TEST_F(RiderTest, TouchedRiderStaysActiveForNinetySixTicks) {
    Rider& r = make();
    rider_freeze(r);
    EXPECT_FALSE(dBodyIsEnabled(rider_frame(r)));
    rider_touch(r);
    int active = 0;
    for (int i = 0; i < 200 && dBodyIsEnabled(rider_frame(r)); ++i) {
        ++active;
        rider_decay(r);
    }
    EXPECT_EQ(active, 96);
    EXPECT_FLOAT_EQ(r.activity, 0.25f);
    // Touching a rider between frozen and fully stopped decaying only parks it at 0.25.
    r.activity = 0.1f;
    rider_touch(r);
    EXPECT_FLOAT_EQ(r.activity, 0.25f);
    EXPECT_FALSE(dBodyIsEnabled(rider_frame(r)));
    // A touch while simulated changes nothing.
    rider_wake(r);
    r.activity = 0.6f;
    rider_touch(r);
    EXPECT_FLOAT_EQ(r.activity, 0.6f);
    for (int i = 0; i < 200; ++i)
        rider_decay(r);
    EXPECT_FLOAT_EQ(r.activity, 0);
    EXPECT_FALSE(dBodyIsEnabled(rider_frame(r)));
}

TEST_F(RiderTest, FrozenRiderStepChangesNoBody) {
    Rider& r = make();
    rider_translate(r, 10, 20, 30);
    for (dBodyID body : r.bodies)
        dBodySetLinearVel(body, 1, 2, 3);
    rider_freeze(r);
    double before[k_rider_bodies][3];
    for (int i = 0; i < k_rider_bodies; ++i)
        memcpy(before[i], dBodyGetPosition(r.bodies[i]), sizeof before[i]);
    for (int i = 0; i < 10; ++i)
        tick({&r});
    for (int i = 0; i < k_rider_bodies; ++i)
        for (int k = 0; k < 3; ++k)
            EXPECT_DOUBLE_EQ(dBodyGetPosition(r.bodies[i])[k], before[i][k]);
}

void system_momentum(const Rider& r, double linear[3], double about_centre[3]) {
    double angular[3];
    rider_momentum(r, linear, angular);
    double centre[3] = {0, 0, 0};
    for (dBodyID body : r.bodies) {
        dMass m;
        dBodyGetMass(body, &m);
        const dReal* p = dBodyGetPosition(body);
        for (int i = 0; i < 3; ++i)
            centre[i] += m.mass * p[i] / r.total_mass;
    }
    // L about the centre of mass = L about the origin - c x P.
    double cp[3] = {centre[1] * linear[2] - centre[2] * linear[1],
                    centre[2] * linear[0] - centre[0] * linear[2],
                    centre[0] * linear[1] - centre[1] * linear[0]};
    for (int i = 0; i < 3; ++i)
        about_centre[i] = angular[i] - cp[i];
}

// Throws a rider into a tumbling free flight, 100 ft up.
void launch(Rider& r, double x) {
    rider_translate(r, x, 100, 0);
    // Wheel spin is left out: the stepper's own gyroscopic treatment lets a fast-spinning wheel on a
    // precessing bike drift the angular momentum by itself, which is not what is tested here.
    for (dBodyID body : r.bodies) {
        dBodySetLinearVel(body, 3, 10, -40);
        dBodySetAngularVel(body, 0.6, 1.1, -0.4);
    }
}

TEST_F(RiderTest, FreeFlightMomentumChangesOnlyByGravity) {
    Rider& driven = make();
    Rider& idle = make();
    launch(driven, 0);
    launch(idle, 1000);
    tick({&driven, &idle}); // let the joints take up the start velocities
    double p0[3], l0[3];
    system_momentum(driven, p0, l0);
    const int ticks = 256;
    for (int i = 0; i < ticks; ++i) {
        rider_set_input(driven, Steer, i < 128 ? 1.0f : -1.0f);
        rider_set_input(driven, FrontBrake, i % 64 < 32 ? 1.0f : 0.0f);
        tick({&driven, &idle});
    }
    double p1[3], l1[3], p_idle[3], l_idle[3];
    system_momentum(driven, p1, l1);
    system_momentum(idle, p_idle, l_idle);
    double fall = -32 * driven.total_mass * ticks * k_tick_length;
    EXPECT_NEAR(p1[0], p0[0], 1e-6 * std::fabs(p0[2]));
    EXPECT_NEAR(p1[1], p0[1] + fall, 1e-6 * std::fabs(fall));
    EXPECT_NEAR(p1[2], p0[2], 1e-6 * std::fabs(p0[2]));
    // The throttle is left out for the reason wheel spin is left out of the launch: it spins the
    // rear wheel up in the air. About the centre of mass gravity exerts no torque. The stepper's own
    // drift over two seconds of
    // tumbling with the rider on its springs stays within a few percent; the controls add nothing
    // beyond it (the rider flown without them drifts alike).
    double l0_len = std::sqrt(l0[0] * l0[0] + l0[1] * l0[1] + l0[2] * l0[2]);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(l1[i], l0[i], 0.03 * l0_len) << "axis " << i;
        EXPECT_NEAR(l1[i], l_idle[i], 0.005 * l0_len) << "axis " << i;
    }
    for (dBodyID body : driven.bodies)
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(std::isfinite(dBodyGetPosition(body)[i]));
}

TEST_F(RiderTest, TrailKeepsTheRiderBodyVelocities) {
    Rider& r = make();
    float seen[8][3];
    for (int i = 0; i < 8; ++i) {
        tick({&r});
        const dReal* v = dBodyGetLinearVel(r.bodies[BodyRider]);
        for (int k = 0; k < 3; ++k)
            seen[i][k] = static_cast<float>(v[k]);
    }
    // The step of race tick n stored the velocity at n mod 4; the last four are ticks 4 to 7.
    for (int t = 4; t < 8; ++t)
        for (int k = 0; k < 3; ++k)
            EXPECT_FLOAT_EQ(r.rider_trail[t & 3][k], seen[t][k]) << t;
    EXPECT_LT(r.rider_trail[3][1], -1); // falling, not a position near the build height
}

// Height of the rider body above its seat point, in the frame's axes.
double rider_height_over_seat(const Rider& r) {
    const BikeInfo& b = r.bike;
    dVector3 seat, rel;
    dBodyGetRelPointPos(rider_frame(r), b.rider_position[0] - b.frame_position[0],
                        b.rider_position[1] - b.frame_position[1], b.rider_position[2] - b.frame_position[2],
                        seat);
    const dReal* p = dBodyGetPosition(r.bodies[BodyRider]);
    dBodyVectorFromWorld(rider_frame(r), p[0] - seat[0], p[1] - seat[1], p[2] - seat[2], rel);
    return rel[1];
}

// In the air the fork and shock are at full extension while the rider springs load the frame; the
// solver must take that without complaint, and the springs hold the rider over the seat.
TEST_F(RiderTest, RiderSpringsHoldTheRiderInTheAir) {
    Rider& r = make();
    dSetMessageHandler(count_solver_message);
    g_solver_messages = 0;
    rider_translate(r, 0, 200, 0);
    for (int i = 0; i < 256; ++i)
        tick({&r});
    EXPECT_EQ(g_solver_messages, 0);
    double upright = rider_height_over_seat(r);
    EXPECT_NEAR(upright, 0.125, 0.05);
    for (int i = 0; i < 256; ++i) {
        rider_set_input(r, SitDab, 1);
        tick({&r});
    }
    EXPECT_EQ(g_solver_messages, 0);
    EXPECT_NEAR(rider_height_over_seat(r), upright - 0.5, 0.05); // sitting down: half a foot lower
    EXPECT_NEAR(rider_fork_position(r), 0, 1e-6);                // topped out
}

TEST_F(RiderTest, StepBookkeeping) {
    Rider& r = make();
    g_world.gate_drop_tick = 0;
    g_world.clock = 200;
    r.recovery_timer = 3;
    rider_step(r);
    EXPECT_EQ(r.lap_fault, 0); // 1.56 s after the drop
    EXPECT_FLOAT_EQ(r.recovery_timer, 2);
    r.recovery_timer = -1.5f;
    g_world.clock = 257;
    rider_step(r);
    EXPECT_EQ(r.lap_fault, 1); // still standing 2 s after the drop
    EXPECT_FLOAT_EQ(r.recovery_timer, -0.5f);
    rider_step(r);
    EXPECT_FLOAT_EQ(r.recovery_timer, 0);

    // Airborne and landing ticks.
    dBodySetLinearVel(rider_frame(r), 0, -1, 0);
    g_world.clock = 300;
    rider_step(r);
    EXPECT_EQ(r.airborne_tick, 300);
    r.rear_wheel.depth = 0.1f;
    g_world.clock = 340;
    rider_step(r);
    EXPECT_EQ(r.landing_tick, 340);
    g_world.clock = 341;
    rider_step(r);
    EXPECT_EQ(r.landing_tick, 340);

    // The dab and brake values are the rider's own after the step.
    rider_set_input(r, FrontBrake, 0.3f);
    rider_set_input(r, SitDab, 0.7f);
    rider_step(r);
    EXPECT_FLOAT_EQ(r.front_brake, 0.3f);
    EXPECT_FLOAT_EQ(r.sit_dab, 0.7f);
}

TEST_F(RiderTest, InputsAreClampedAndCrashedRidersHoldStill) {
    Rider& r = make();
    rider_set_input(r, Throttle, 2);
    rider_set_input(r, Lean, -3);
    rider_set_input(r, FrontBrake, NAN);
    EXPECT_FLOAT_EQ(r.throttle, 1);
    EXPECT_FLOAT_EQ(r.lean, -1);
    EXPECT_FLOAT_EQ(r.front_brake, 0);
    // The clutch lever disengages at once and re-engages at 4 per second.
    rider_set_input(r, Clutch, 1);
    EXPECT_FLOAT_EQ(r.clutch, 0);
    rider_set_input(r, Clutch, 0);
    EXPECT_FLOAT_EQ(r.clutch, 4.0f / 128);
    for (int i = 0; i < 40; ++i)
        rider_set_input(r, Clutch, 0);
    EXPECT_FLOAT_EQ(r.clutch, 1);
    r.crash_counter = 300;
    rider_set_input(r, Throttle, 1);
    rider_set_input(r, SitDab, 1);
    rider_set_input(r, Lean, 1);
    rider_set_input(r, Steer, 0.5f);
    EXPECT_FLOAT_EQ(r.throttle, 0);
    EXPECT_FLOAT_EQ(r.sit_dab, 0);
    EXPECT_FLOAT_EQ(r.lean, 0);
    EXPECT_FLOAT_EQ(r.steer, 0.5f);
}

TEST_F(RiderTest, ResetRotateAndTranslate) {
    Rider& r = make();
    for (int i = 0; i < 20; ++i)
        tick({&r});
    rider_set_gear(r, 3);
    r.crash_counter = 5;
    rider_reset_pose(r);
    expect_at(dBodyGetPosition(r.bodies[BodySwingarm]), r.bike.swingarm_position, "swingarm after reset");
    EXPECT_EQ(r.gear, 0);
    EXPECT_EQ(r.crash_counter, 0);
    EXPECT_DOUBLE_EQ(dBodyGetLinearVel(r.bodies[BodyRider])[1], 0);

    rider_rotate(r, 0, 1, 0, k_pi / 2); // a quarter turn left: the bike now points towards -x
    rider_translate(r, 100, 2, 50);
    const dReal* front = dBodyGetPosition(r.bodies[BodyFrontWheel]);
    const dReal* rear = dBodyGetPosition(r.bodies[BodyRearWheel]);
    EXPECT_LT(front[0], rear[0]);
    EXPECT_NEAR(front[2], 50, 1e-9);
    EXPECT_NEAR(front[0], 100 + r.bike.front_axle[2], 1e-6);
    EXPECT_NEAR(front[1], 2 + r.bike.front_axle[1], 1e-6);
    // The joints hold the rotated pose: nothing springs apart when stepped.
    for (int i = 0; i < 4; ++i)
        tick({&r});
    EXPECT_NEAR(rider_steering_angle(r), 0, 1e-3);
    dVector3 anchor;
    dJointGetHinge2Anchor(r.joints[JointRider], anchor);
    dVector3 anchor2;
    dJointGetHinge2Anchor2(r.joints[JointRider], anchor2);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(anchor[i], anchor2[i], 1e-3);
}

TEST_F(RiderTest, NoWorldNoRider) {
    world_destroy();
    EXPECT_EQ(rider_create("450sxf(2016)", 1, "1", nullptr, nullptr, nullptr, nullptr), nullptr);
    ASSERT_TRUE(world_create());
}

} // namespace
