#include "runtime/needle.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace panelhost {

namespace {

constexpr double PI = std::numbers::pi;
// A calibration table longer than this is taken as damaged.
constexpr std::uint32_t MAX_CALIBRATION_POINTS = 64;

}  // namespace

double needle_target_angle(const NeedleElement& needle, double value) {
  if (needle.calibration == nullptr || needle.calibration_count == 0 || std::isnan(value)) return std::nan("");
  const NonlinearityPoint* points = needle.calibration;
  const std::uint32_t count = std::min(needle.calibration_count, MAX_CALIBRATION_POINTS);
  const PixPoint pivot = needle.header.position;
  auto seen_from_pivot = [&](const NonlinearityPoint& point) {
    return std::atan2(static_cast<double>(point.point.x) - pivot.x, -(static_cast<double>(point.point.y) - pivot.y));
  };
  std::vector<double> angles{seen_from_pivot(points[0])};
  for (std::uint32_t i = 1; i < count; ++i) {
    double step = seen_from_pivot(points[i]) - seen_from_pivot(points[i - 1]);
    while (step < 0) step += 2 * PI;
    while (step >= 2 * PI) step -= 2 * PI;
    angles.push_back(angles.back() + step);
  }
  if (count == 1) return angles.front();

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
  const double lowest = std::min(angles.front(), angles.back()) - 2 * PI;
  const double highest = std::max(angles.front(), angles.back()) + 2 * PI;
  return std::clamp(angle, lowest, highest);
}

double needle_step(double drawn, double target, std::int32_t max_degrees_per_update) {
  if (std::isnan(target)) return drawn;
  if (std::isnan(drawn) || max_degrees_per_update <= 0) return target;
  const double limit = max_degrees_per_update * PI / 180.0;
  return drawn + std::clamp(target - drawn, -limit, limit);
}

}  // namespace panelhost
