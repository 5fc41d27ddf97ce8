// Needle angles: where a needle points for a value, and how far it turns per
// panel update.
//
// Angles are in radians, clockwise from straight up, on one continuous scale
// for each needle: the first calibration point's angle is taken as seen from
// the pivot, and each further point lies clockwise of the one before by less
// than a full turn. A dial whose scale runs through the bottom is still one
// unbroken sweep, so a needle turning toward a new value goes the way the
// scale goes, never the short way across the dial's stop.
#pragma once

#include "gauge.h"

namespace panelhost {

// The angle for a value, interpolated between the calibration points and
// extrapolated along the first or last span beyond them (the dials' scales run
// past their last calibration point, e.g. torque to 120 % against a point at
// 100 %). Extrapolation stops one full turn past either end. A single point
// gives its own angle. NaN when the needle has no calibration points or the
// value is not a number.
double needle_target_angle(const NeedleElement& needle, double value);

// One panel update of a drawn needle: from `drawn` toward `target` by at most
// max_degrees_per_update degrees (no limit when that is zero or negative).
// A NaN `drawn` (no value seen yet) jumps to the target; a NaN target leaves
// the needle where it is.
double needle_step(double drawn, double target, std::int32_t max_degrees_per_update);

}  // namespace panelhost
