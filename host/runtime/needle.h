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

#include <array>

#include "gauge.h"

namespace panelhost {

// A calibration table longer than this is taken as damaged: only its first
// points count.
inline constexpr std::uint32_t MAX_CALIBRATION_POINTS = 64;

// The angles of a needle's calibration points as seen from its pivot, worked
// out once for a placed needle: they depend only on the points' pixels and the
// pivot, which a gauge declares and does not move.
class NeedleScale {
 public:
  NeedleScale() = default;
  explicit NeedleScale(const NeedleElement& needle);

  // Whether this scale was worked out from the needle's present table and
  // pivot (a needle whose table or pivot was replaced needs a new one).
  bool fits(const NeedleElement& needle) const {
    return needle.calibration == points_ && needle.calibration_count == declared_count_ &&
           needle.header.position.x == pivot_.x && needle.header.position.y == pivot_.y;
  }

  // The angle for a value, interpolated between the calibration points and
  // extrapolated along the first or last span beyond them (the dials' scales
  // run past their last calibration point, e.g. torque to 120 % against a
  // point at 100 %). Extrapolation stops one full turn past either end. A
  // single point gives its own angle. NaN when the needle has no calibration
  // points or the value is not a number. The values of the points are read
  // from the table on every call.
  double target_angle(double value) const;

 private:
  const NonlinearityPoint* points_ = nullptr;
  std::uint32_t declared_count_ = 0;
  std::uint32_t count_ = 0;  // points used
  PixPoint pivot_{};
  std::array<double, MAX_CALIBRATION_POINTS> angles_{};
};

// The angle for a value, as NeedleScale(needle).target_angle(value).
double needle_target_angle(const NeedleElement& needle, double value);

// One panel update of a drawn needle: from `drawn` toward `target` by at most
// max_degrees_per_update degrees (no limit when that is zero or negative).
// A NaN `drawn` (no value seen yet) jumps to the target; a NaN target leaves
// the needle where it is.
double needle_step(double drawn, double target, std::int32_t max_degrees_per_update);

}  // namespace panelhost
