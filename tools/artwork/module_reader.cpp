/*
 * Loads a gauge module as a shared library and reads its gauges through the exported Linkage
 * table. The destructor closes the library, so GaugeHeader and Element pointers taken from a
 * Module should not outlive it. gauge() finds a header by name, elements() flattens that gauge's
 * element graph, and element_with_bitmap() searches the flattened list. DialGeometry::of_gauge
 * builds one graduation per needle from its calibration points and requires every needle to agree
 * through same_as(), which samples angle_at() across the value range.
 */
#include "module_reader.h"

#include <dlfcn.h>

#include <cmath>
#include <numbers>
#include <set>
#include <stdexcept>

namespace artwork {

Module::Module(const std::filesystem::path& path) : path_(path.string()) {
  // RTLD_NOW resolves every symbol at load, so a module with unresolved dependencies fails here
  // rather than later; RTLD_LOCAL keeps its symbols out of the lookup for libraries loaded
  // afterwards.
  handle_ = dlopen(path_.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) throw std::runtime_error("cannot load " + path_ + ": " + dlerror());
  linkage_ = static_cast<ModuleLinkage*>(dlsym(handle_, "Linkage"));
  // The library is closed before throwing because a destructor never runs for a constructor that
  // throws.
  if (linkage_ == nullptr) {
    dlclose(handle_);
    throw std::runtime_error(path_ + " exports no Linkage");
  }
}

Module::~Module() { dlclose(handle_); }

GaugeHeader& Module::gauge(const std::string& name) const {
  // Headers are scanned in order up to the first null entry or the array's end; headers without a
  // name are skipped rather than matched.
  for (GaugeHeader* header : linkage_->gauges) {
    if (header == nullptr) break;
    if (header->name != nullptr && name == header->name) return *header;
  }
  throw std::runtime_error(path_ + " has no gauge \"" + name + "\"");
}

std::vector<Element*> Module::elements(const GaugeHeader& gauge) const {
  std::vector<Element*> roots;
  // Roots come from a null-terminated array; a null elements pointer gives no roots and an empty
  // result.
  for (Element** root = gauge.elements; root != nullptr && *root != nullptr; ++root) roots.push_back(*root);
  // Roots are pushed reversed so the first root is popped first, and children likewise, which
  // keeps depth-first order with siblings in array order: roots A and B, where A has child C, give
  // A, C, B.
  std::vector<Element*> stack(roots.rbegin(), roots.rend());
  std::vector<Element*> out;
  std::set<Element*> seen;
  while (!stack.empty()) {
    Element* element = stack.back();
    stack.pop_back();
    // The seen set drops elements reachable by more than one path and keeps a cycle from looping
    // forever.
    if (!seen.insert(element).second) continue;
    out.push_back(element);
    std::vector<Element*> next;
    for (Element** n = element->next_elements; n != nullptr && *n != nullptr; ++n) next.push_back(*n);
    for (auto it = next.rbegin(); it != next.rend(); ++it) stack.push_back(*it);
  }
  return out;
}

Element& Module::element_with_bitmap(const GaugeHeader& gauge, std::uint32_t bitmap_id) const {
  for (Element* element : elements(gauge)) {
    // Elements of kind STRING are never matched, whatever their bitmap_id holds.
    if (element->kind != STRING && element->bitmap_id == bitmap_id) return *element;
  }
  throw std::runtime_error(path_ + ": gauge \"" + gauge.name + "\" draws nothing from bitmap " +
                           std::to_string(bitmap_id));
}

DialGeometry DialGeometry::of_gauge(const Module& module, const GaugeHeader& gauge) {
  std::vector<DialGeometry> found;
  for (Element* element : module.elements(gauge)) {
    if (element->kind != NEEDLE) continue;
    const auto* needle = element_as<NeedleElement>(element);
    // At least two points are needed to make one segment for angle_at to interpolate along.
    if (needle->calibration == nullptr || needle->calibration_count < 2) {
      throw std::runtime_error(std::string("gauge \"") + gauge.name + "\": a needle without a usable calibration");
    }
    DialGeometry geometry;
    geometry.pivot_ = element->position;
    double previous = 0.0;
    for (std::uint32_t i = 0; i < needle->calibration_count; ++i) {
      const NonlinearityPoint& point = needle->calibration[i];
      // atan2(dx, -dy) gives 0 straight up and grows clockwise in screen coordinates, where y
      // points down: a point right of the pivot gives pi/2, one below it pi.
      const double angle = std::atan2(point.point.x - element->position.x, -(point.point.y - element->position.y));
      if (i == 0) {
        geometry.angles_.push_back(angle);
      } else {
        // Each step is normalised into (0, 2pi], so angles_ always rise: a previous angle of 3.0
        // followed by -3.0 gives a step of -6.0 + 2pi, about 0.28, sweeping clockwise past the
        // bottom.
        double step = angle - previous;
        while (step <= 0) step += 2 * std::numbers::pi;
        while (step > 2 * std::numbers::pi) step -= 2 * std::numbers::pi;
        geometry.angles_.push_back(geometry.angles_.back() + step);
      }
      previous = angle;
      geometry.values_.push_back(point.value);
    }
    // Values must rise strictly, because angle_at divides by the difference of neighbours; the
    // negated comparison also rejects NaN.
    for (std::size_t i = 1; i < geometry.values_.size(); ++i) {
      if (!(geometry.values_[i] > geometry.values_[i - 1])) {
        throw std::runtime_error(std::string("gauge \"") + gauge.name + "\": calibration values do not rise");
      }
    }
    found.push_back(geometry);
  }
  if (found.empty()) throw std::runtime_error(std::string("gauge \"") + gauge.name + "\" has no needle");
  // Each needle is compared with the first, and the first passes against itself.
  for (const DialGeometry& other : found) {
    if (!found.front().same_as(other)) {
      throw std::runtime_error(std::string("gauge \"") + gauge.name + "\": its needles disagree on the graduation");
    }
  }
  return found.front();
}

double DialGeometry::angle_at(double value) const {
  // The segment that holds the value; the first or last one beyond the points.
  std::size_t i = 1;
  while (i + 1 < values_.size() && value > values_[i]) ++i;
  // A t below 0 or above 1 extrapolates along the end segment: values 0 and 100 at angles 0 and pi
  // put value 150 at t = 1.5, angle 1.5pi.
  const double t = (value - values_[i - 1]) / (values_[i] - values_[i - 1]);
  return angles_[i - 1] + t * (angles_[i] - angles_[i - 1]);
}

bool DialGeometry::same_as(const DialGeometry& other) const {
  // Pivots must match exactly, pixel for pixel.
  if (pivot_.x != other.pivot_.x || pivot_.y != other.pivot_.y) return false;
  const double low = std::min(values_.front(), other.values_.front());
  const double high = std::max(values_.back(), other.values_.back());
  for (int k = 0; k <= 24; ++k) {
    // 25 samples run from low to 1.2 times the span past it, so extrapolated values above both
    // tables are checked too: low 0 and high 100 test 0, 5, ..., 120.
    const double value = low + (high - low) * 1.2 * k / 24.0;
    if (std::abs(angle_at(value) - other.angle_at(value)) > 1e-9) return false;
  }
  return true;
}

}  // namespace artwork
