// Every call from the host into a module goes through host_entry: element
// callbacks, mouse handlers, gauge callbacks, the seven gauge routines and
// module_init / module_deinit. A table names the entry, not the function:
//
//     .update_callback = host_entry<torque_1_readout>,
//
// On 32-bit Windows the module's arithmetic runs on the x87, whose precision
// and rounding come from the control word of the thread that calls it: a host
// may leave 64-bit precision (a plain process), 24-bit precision (a 3-D graphics
// host), another rounding mode or unmasked exceptions. So the entry saves the
// host's control word, clears any exception the host left pending, loads
// MODULE_X87_CONTROL_WORD (53-bit precision, round to nearest, every
// exception masked), calls the function, and on return clears what the
// module raised and loads the host's control word again. Every operation in
// the module then rounds as a 64-bit real does, as on the native build.
//
// A floating-point result is stored as a 64-bit real under the module's
// control word before the host's returns, so it reaches the host exactly as
// the module computed it.
//
// Natively host_entry<fn> is fn itself: 64-bit code does its arithmetic in
// SSE registers, which have no precision control.
//
// x87_entry<fn> is the wrapper itself, on any x86 compiler; the native tests
// drive it directly.
#pragma once

#include <cstdint>
#include <type_traits>

#include "gauge.h"

// 53-bit precision (bits 8-9 = 10), round to nearest (bits 10-11 = 00), all
// six exceptions masked (bits 0-5), bit 6 reserved as set.
inline constexpr std::uint16_t MODULE_X87_CONTROL_WORD = 0x027F;

#if defined(__i386__) || defined(__x86_64__)

namespace x87 {

inline std::uint16_t control_word() {
  std::uint16_t word;
  asm volatile("fnstcw %0" : "=m"(word));
  return word;
}

// Loads a control word after clearing the exception flags, so that a flag
// set under one word never raises an exception the other unmasks. The word
// is loaded where it lies, never copied first: where a module runs emulated
// every store costs, so the entry keeps the host's word where fnstcw put it
// and loads the module's from the module's data.
inline void load_control_word(const std::uint16_t& word) {
  asm volatile("fnclex\n\tfldcw %0" : : "m"(word) : "memory");
}

// MODULE_X87_CONTROL_WORD in the module's data, for fldcw.
inline constexpr std::uint16_t module_control_word = MODULE_X87_CONTROL_WORD;

// The entry does no arithmetic, it only passes the result on: compiled with
// -ffloat-store (the module build's flags) it would store the result twice
// more on its way out, where one store under the module's word is all the
// rounding it needs.
#if defined(__GNUC__) && !defined(__clang__)
#define X87_ENTRY_STORES_ONCE [[gnu::optimize("no-float-store")]]
#else
#define X87_ENTRY_STORES_ONCE
#endif

template <auto fn>
struct Entry;

template <typename Result, typename... Args, Result(PANEL_CALL* fn)(Args...)>
struct Entry<fn> {
  X87_ENTRY_STORES_ONCE static Result PANEL_CALL call(Args... args) {
    std::uint16_t host_word;
    asm volatile("fnstcw %0" : "=m"(host_word));
    load_control_word(module_control_word);
    // Called through a pointer the compiler cannot see through, so none of
    // the function's arithmetic is inlined here and moved across the loads
    // of the control word.
    auto target = fn;
    asm("" : "+r"(target));
    if constexpr (std::is_void_v<Result>) {
      target(args...);
      load_control_word(host_word);
    } else {
      Result result = target(args...);
      asm volatile("" : "+m"(result));  // stored (and so rounded) under the module's word
      load_control_word(host_word);
      return result;
    }
  }
};

}  // namespace x87

template <auto fn>
inline constexpr auto x87_entry = &x87::Entry<fn>::call;

#endif

#if defined(_WIN32) && !defined(_WIN64)
template <auto fn>
inline constexpr auto host_entry = x87_entry<fn>;
#else
template <auto fn>
inline constexpr auto host_entry = fn;
#endif
