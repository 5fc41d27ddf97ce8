// Reads a built gauge module the way the host does: opens the library, takes
// its exported `Linkage` and walks each gauge's element tree. The artwork uses
// it to draw each dial's graduation from the needles' own calibration tables
// and to place lever parts where the gauge puts them.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "gauge.h"

namespace artwork {

class Module {
 public:
  explicit Module(const std::filesystem::path& path);
  ~Module();
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;

  const std::string& path() const { return path_; }
  // The named gauge; throws when the module has none by that name.
  GaugeHeader& gauge(const std::string& name) const;
  // Every element of the gauge's tree, each once, roots first, then depth-first.
  std::vector<Element*> elements(const GaugeHeader& gauge) const;
  // The first element of the gauge drawn from this bitmap; throws when none is.
  Element& element_with_bitmap(const GaugeHeader& gauge, std::uint32_t bitmap_id) const;

 private:
  std::string path_;
  void* handle_ = nullptr;
  ModuleLinkage* linkage_ = nullptr;
};

// Where a dial's needles point, as the host turns them: the angle of each
// calibration pixel seen from the needle's position (radians clockwise from
// straight up), the dial sweeping clockwise from one point to the next,
// interpolated by value between the points and continued along the first and
// last segments beyond them.
class DialGeometry {
 public:
  // All needles of the gauge; they must share one pivot and one calibration,
  // else there is no single graduation to draw and this throws.
  static DialGeometry of_gauge(const Module& module, const GaugeHeader& gauge);

  PixPoint pivot() const { return pivot_; }
  double angle_at(double value) const;
  // True when both geometries put every value at the same angle about the same pivot.
  bool same_as(const DialGeometry& other) const;

 private:
  PixPoint pivot_{};
  std::vector<double> values_;
  std::vector<double> angles_;
};

}  // namespace artwork
