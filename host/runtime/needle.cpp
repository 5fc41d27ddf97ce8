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
  if (points_ == nullptr) return;
  count_ = std::min(declared_count_, MAX_CALIBRATION_POINTS);
  if (count_ == 0) return;
  auto seen_from_pivot = [&](const NonlinearityPoint& point) {
    return std::atan2(static_cast<double>(point.point.x) - pivot_.x, -(static_cast<double>(point.point.y) - pivot_.y));
  };
  angles_[0] = seen_from_pivot(points_[0]);
  for (std::uint32_t i = 1; i < count_; ++i) {
    double step = seen_from_pivot(points_[i]) - seen_from_pivot(points_[i - 1]);
    while (step < 0) step += 2 * PI;
    while (step >= 2 * PI) step -= 2 * PI;
    angles_[i] = angles_[i - 1] + step;
  }
}

double NeedleScale::target_angle(double value) const {
  if (count_ == 0 || std::isnan(value)) return std::nan("");
  if (count_ == 1) return angles_[0];
  const NonlinearityPoint* points = points_;
  const std::uint32_t count = count_;

  // The span the value falls in; the first or last span beyond the table.
  const bool rising = points[count - 1].value >= points[0].value;
  std::uint32_t span = 1;
  while (span < count - 1 && (rising ? value > points[span].value : value < points[span].value)) ++span;
  const double v0 = points[span - 1].value;
  const double v1 = points[span].value;
  double angle = angles_[span - 1];
  if (v1 != v0 && angles_[span] != angles_[span - 1]) {
    const double t = (value - v0) / (v1 - v0);
    angle = angles_[span - 1] + t * (angles_[span] - angles_[span - 1]);
  }
  const double lowest = std::min(angles_[0], angles_[count - 1]) - 2 * PI;
  const double highest = std::max(angles_[0], angles_[count - 1]) + 2 * PI;
  return std::clamp(angle, lowest, highest);
}

double needle_target_angle(const NeedleElement& needle, double value) {
  if (needle.calibration == nullptr || needle.calibration_count == 0 || std::isnan(value)) return std::nan("");
  return NeedleScale(needle).target_angle(value);
}

double needle_step(double drawn, double target, std::int32_t max_degrees_per_update) {
  if (std::isnan(target)) return drawn;
  if (std::isnan(drawn) || max_degrees_per_update <= 0) return target;
  const double limit = max_degrees_per_update * PI / 180.0;
  return drawn + std::clamp(target - drawn, -limit, limit);
}

}  // namespace panelhost
