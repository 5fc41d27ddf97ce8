/*
 * Precomputes a needle's calibration as angles around its pivot. The angles are unwrapped so they
 * never decrease, and the bounds lie a full turn beyond the first and last angles.
 */
#include "runtime/needle.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace panelhost {

namespace {

constexpr double PI = std::numbers::pi;

}  // namespace

NeedleScale::NeedleScale(const NeedleElement& needle)
    : points_(needle.calibration), declared_count_(needle.calibration_count), pivot_(needle.header.position) {
  pivot_word_ = pivot(needle);
  if (points_ == nullptr) return;
  count_ = std::min(declared_count_, MAX_CALIBRATION_POINTS);
  if (count_ == 0) return;
  angles_.resize(count_);
  auto seen_from_pivot = [&](const NonlinearityPoint& point) {
    // 0 is straight up from the pivot, and angles grow clockwise: a point directly to the right
    // gives pi/2.
    return std::atan2(static_cast<double>(point.point.x) - pivot_.x, -(static_cast<double>(point.point.y) - pivot_.y));
  };
  angles_[0] = seen_from_pivot(points_[0]);
  for (std::uint32_t i = 1; i < count_; ++i) {
    // Each step is brought into [0, 2pi), so a point a quarter turn back counts as three quarters
    // of a turn forward.
    double step = seen_from_pivot(points_[i]) - seen_from_pivot(points_[i - 1]);
    while (step < 0) step += 2 * PI;
    while (step >= 2 * PI) step -= 2 * PI;
    angles_[i] = angles_[i - 1] + step;
  }
  first_angle_ = angles_[0];
  first_span_ = count_ > 1 ? angles_[1] - angles_[0] : 0.0;
  lowest_ = std::min(angles_[0], angles_[count_ - 1]) - 2 * PI;
  highest_ = std::max(angles_[0], angles_[count_ - 1]) + 2 * PI;
}

}  // namespace panelhost
