// Which mouse area of a gauge lies under a point: the first child area, in
// list order, whose box and whose enclosing parents' boxes all contain it.
// A list runs until its end entry; one without an end within MAX_MOUSE_AREAS
// entries, or with an entry of unknown kind, is a HostError naming the gauge.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "gauge.h"

namespace panelhost {

// A mouse-area list longer than this has lost its end entry.
inline constexpr std::size_t MAX_MOUSE_AREAS = 4096;

struct AreaHit {
  MouseArea* area = nullptr;
  PixBox box{};  // relative to the gauge
};

// The area under the point (gauge pixels), if any.
std::optional<AreaHit> hit_test(MouseArea* areas, const std::string& gauge_name, int x, int y);

}  // namespace panelhost
