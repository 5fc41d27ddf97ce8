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

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <vector>

#include "gauge.h"

namespace panelhost {

// A calibration table longer than this is taken as damaged: only its first
// points count.
inline constexpr std::uint32_t MAX_CALIBRATION_POINTS = 64;

// One panel update of a drawn needle: from `drawn` toward `target` by at most
// max_degrees_per_update degrees (no limit when that is zero or negative).
// A NaN `drawn` (no value seen yet) jumps to the target; a NaN target leaves
// the needle where it is.
inline double needle_step(double drawn, double target, std::int32_t max_degrees_per_update) {
  if (std::isnan(target)) return drawn;
  if (std::isnan(drawn) || max_degrees_per_update <= 0) return target;
  const double limit = max_degrees_per_update * std::numbers::pi / 180.0;
  return drawn + std::clamp(target - drawn, -limit, limit);
}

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

  // One panel update of the drawn needle of a needle this scale fits:
  // needle_step(drawn, target_angle(value), its max_degrees_per_update).
  // A two-point scale remembers the answer with everything it was worked
  // out from, for repeat().
  [[gnu::always_inline]] double next_angle(const NeedleElement& needle, double drawn, double value) {
    const double angle = needle_step(drawn, target_angle(value), needle.max_degrees_per_update);
    if (count_ == 2) {
      memo_ = {std::bit_cast<std::uint64_t>(value),
               std::bit_cast<std::uint64_t>(drawn),
               std::bit_cast<std::uint64_t>(points_[0].value),
               std::bit_cast<std::uint64_t>(points_[1].value),
               count_and_limit(needle),
               angle,
               true};
    }
    return angle;
  }

  // The last answer of next_angle again, when the needle still has this
  // scale's table and pivot and every input of that answer is as it was,
  // bit for bit - the value, the drawn angle, the step limit and both
  // points' values: a needle at rest, the usual case. False otherwise.
  [[gnu::always_inline]] bool repeat(const NeedleElement& needle, double drawn, double value, double& angle) const {
    using std::bit_cast;
    if (memo_.ready && needle.calibration == points_ && pivot(needle) == pivot_word_ &&
        count_and_limit(needle) == memo_.count_and_limit && bit_cast<std::uint64_t>(value) == memo_.value &&
        bit_cast<std::uint64_t>(drawn) == memo_.drawn && bit_cast<std::uint64_t>(points_[0].value) == memo_.v0 &&
        bit_cast<std::uint64_t>(points_[1].value) == memo_.v1) [[likely]] {
      angle = memo_.angle;
      return true;
    }
    return false;
  }

  // The angle for a value, interpolated between the calibration points and
  // extrapolated along the first or last span beyond them (the dials' scales
  // run past their last calibration point, e.g. torque to 120 % against a
  // point at 100 %). Extrapolation stops one full turn past either end. A
  // single point gives its own angle. NaN when the needle has no calibration
  // points or the value is not a number. The values of the points are read
  // from the table on every call.
  [[gnu::always_inline]] double target_angle(double value) const {
    if (count_ == 0 || std::isnan(value)) return std::nan("");
    if (count_ == 2) {
      // One span, as the loop below takes it for two points.
      const double v0 = points_[0].value;
      const double v1 = points_[1].value;
      double angle = first_angle_;
      if (v1 != v0 && first_span_ != 0.0) {
        const double t = (value - v0) / (v1 - v0);
        angle = first_angle_ + t * first_span_;
      }
      return std::clamp(angle, lowest_, highest_);
    }
    if (count_ == 1) return angles_[0];
    const NonlinearityPoint* points = points_;
    const double* angles = angles_.data();
    const std::uint32_t count = count_;

    // The span the value falls in; the first or last span beyond the table.
    const bool rising = points[count - 1].value >= points[0].value;
    std::uint32_t span = 1;
    while (span < count - 1 && (rising ? value > points[span].value : value < points[span].value)) ++span;
    const double v0 = points[span - 1].value;
    const double v1 = points[span].value;
    double angle = angles[span - 1];
    if (v1 != v0 && angles[span] != angles[span - 1]) {
      const double t = (value - v0) / (v1 - v0);
      angle = angles[span - 1] + t * (angles[span] - angles[span - 1]);
    }
    return std::clamp(angle, lowest_, highest_);
  }

 private:
  const NonlinearityPoint* points_ = nullptr;
  std::uint32_t declared_count_ = 0;
  std::uint32_t count_ = 0;  // points used
  PixPoint pivot_{};
  std::vector<double> angles_;
  // Where extrapolation stops: a full turn past either end of the scale.
  double lowest_ = 0.0;
  double highest_ = 0.0;
  // The first point's angle and the first span's sweep.
  double first_angle_ = 0.0;
  double first_span_ = 0.0;
  // next_angle's last answer and the inputs it was worked out from (ready
  // once there is one; only two-point scales keep one).
  struct Memo {
    std::uint64_t value = 0;
    std::uint64_t drawn = 0;
    std::uint64_t v0 = 0;
    std::uint64_t v1 = 0;
    std::uint64_t count_and_limit = 0;
    double angle = 0.0;
    bool ready = false;
  };
  Memo memo_;
  std::uint64_t pivot_word_ = 0;  // pivot_ as pivot() reads it

  // A needle's point count and step limit, which lie side by side, and its
  // pivot, as one word each.
  static std::uint64_t count_and_limit(const NeedleElement& needle) {
    static_assert(offsetof(NeedleElement, max_degrees_per_update) ==
                  offsetof(NeedleElement, calibration_count) + sizeof(std::uint32_t));
    std::uint64_t word;
    std::memcpy(&word, &needle.calibration_count, sizeof word);
    return word;
  }
  static std::uint64_t pivot(const NeedleElement& needle) {
    static_assert(sizeof(PixPoint) == sizeof(std::uint64_t));
    std::uint64_t word;
    std::memcpy(&word, &needle.header.position, sizeof word);
    return word;
  }
};

}  // namespace panelhost
