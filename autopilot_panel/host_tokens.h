// Host variables (tokens) the autopilot gauges read, by name. Elements declare
// them in their source slots; the speed-law element also looks some up with
// lookup_var.
#pragma once

#include <cstdint>

inline constexpr std::uint32_t TOKEN_TICK_COUNT = 0x1;         // host's tick count, wraps after 65535
inline constexpr std::uint32_t TOKEN_COURSE = 0x2D;            // selected course, degrees
inline constexpr std::uint32_t TOKEN_AIRSPEED = 0x3D;          // indicated airspeed, kt
inline constexpr std::uint32_t TOKEN_VERTICAL_SPEED = 0x41;    // vertical speed as the host reports it
inline constexpr std::uint32_t TOKEN_ALTITUDE = 0x4A;          // aircraft altitude, ft
inline constexpr std::uint32_t TOKEN_AP_MASTER = 0x67;         // autopilot master on
inline constexpr std::uint32_t TOKEN_NAV_HOLD = 0x69;          // NAV (VOR) hold on
inline constexpr std::uint32_t TOKEN_HDG_HOLD = 0x6A;          // heading hold on
inline constexpr std::uint32_t TOKEN_HEADING_TARGET = 0x6B;    // heading-hold target, degrees
inline constexpr std::uint32_t TOKEN_ALT_HOLD = 0x6C;          // altitude hold on
inline constexpr std::uint32_t TOKEN_ALTITUDE_TARGET = 0x6D;   // altitude-hold target, ft
inline constexpr std::uint32_t TOKEN_APP_HOLD = 0x70;          // approach (LOC) hold on
inline constexpr std::uint32_t TOKEN_LOWER_LEFT = 0x71;        // lit state of the lower-left lamp
inline constexpr std::uint32_t TOKEN_YAW_DAMPER = 0x72;        // yaw damper on
inline constexpr std::uint32_t TOKEN_AIRSPEED_TARGET = 0x74;   // airspeed-hold target, kt
inline constexpr std::uint32_t TOKEN_MODE_LAMP_SOURCE = 0x77;  // declared by the IAS and ALTSEL lamps; value not used
inline constexpr std::uint32_t TOKEN_VS_TARGET = 0x78;         // vertical-speed target, ft/min
inline constexpr std::uint32_t TOKEN_UNUSED = 0x87;            // declared in third slots; value not used
inline constexpr std::uint32_t TOKEN_CYCLE_LAMP = 0x318;       // declared by the cycle lamp; value not used
