// The aircraft's attitude: heading, bank and pitch, for what a pilot sees out
// of the window and on the flight-data strip. The flight path itself (speed,
// vertical speed, altitude) is flown by the aircraft model; the attitude only
// follows it and never feeds back into it.
//
// Heading and bank are state (`Attitude`, a member of the aircraft's state),
// advanced once a step by `advance_attitude`:
// - With the autopilot master on in the air, the heading mode turns toward the
//   heading target, and the nav and approach modes toward the course (no radio
//   is modelled, so the course stands for the track to fly; the back course
//   flies its reciprocal). The commanded bank is 2 degrees per degree of
//   heading error, within 25 degrees, reached at 5 degrees a second; otherwise
//   the wings roll level at that rate.
// - The heading turns at the coordinated rate g tan(bank) / true airspeed.
//   On the ground the wings are level and the heading stays (no steering).
// Example: at 180 kt at 5000 ft (190 kt true) a 90-degree heading change
// flies at 25 degrees of bank, about 2.7 degrees a second, and settles within
// a degree in about 50 s.
//
// Pitch is derived, not integrated (`pitch_deg`): the flight-path angle from
// vertical speed and true airspeed, plus the angle of attack the wing needs
// for its lift coefficient (more when slow, banked or clean, less with flaps).
// On the ground it is 0 (three wheels on the runway). Level at 180 kt clean
// it is about 3 degrees; at 120 kt about 11.
#pragma once

namespace aircraft {

struct AircraftState;

struct Attitude {
  double heading_deg = 0.0;  // true heading, 0 .. 360 (0 = north)
  double bank_deg = 0.0;     // right wing down positive
};

// The attitude one step of `dt` seconds on from `state.attitude`.
Attitude advance_attitude(const AircraftState& state, double dt);

// Nose above the horizon, degrees (negative: below).
double pitch_deg(const AircraftState& state);

}  // namespace aircraft
