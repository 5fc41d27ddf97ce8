// Short names for the key events the gauges send, for tables and plots.
#pragma once

#include <cstdint>
#include <string>

namespace flight {

// "throttle 1", "AP master", ...; "0x1ABCD" for an event without a name here.
std::string key_event_name(std::uint32_t id);

}  // namespace flight
