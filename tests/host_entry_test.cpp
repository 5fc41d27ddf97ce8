// The x87 entry every host call into a 32-bit module goes through, driven
// natively: this machine's x87 has the same control word, so the entry's
// save, load, clear and restore can be watched from both sides.
#include <gtest/gtest.h>

#include <cstdint>

#include "gauge.h"
#include "host_entry.h"

namespace {

// Natively the tables name the functions themselves.
double PANEL_CALL plain_callback(NeedleElement*) { return 0.0; }
static_assert(host_entry<plain_callback> == &plain_callback);

#if defined(__i386__) || defined(__x86_64__)

constexpr std::uint16_t EXCEPTION_FLAGS = 0x3F;
constexpr std::uint16_t ZERO_DIVIDE_FLAG = 0x04;
constexpr std::uint16_t PROCESS_DEFAULT_WORD = 0x037F;

std::uint16_t status_word() {
  std::uint16_t word;
  asm volatile("fnstsw %0" : "=m"(word));
  return word;
}

// Leaves the x87 as a host might: the given control word, and with a
// zero-divide flag pending from the host's own arithmetic (raised under a
// masked word, so it has not trapped; a word that unmasks it would trap at
// the next x87 instruction that waits).
void enter_host_state(std::uint16_t host_word) {
  const std::uint16_t masked = PROCESS_DEFAULT_WORD;
  asm volatile(
      "fnclex\n\t"
      "fldcw %0\n\t"
      "fld1\n\t"
      "fldz\n\t"
      "fdivrp\n\t"
      "fstp %%st(0)\n\t"
      "fldcw %1"
      :
      : "m"(masked), "m"(host_word)
      : "memory", "st");
}

void leave_host_state() { x87::load_control_word(PROCESS_DEFAULT_WORD); }

// What the module saw inside the call.
struct Inside {
  std::uint16_t control_word = 0;
  std::uint16_t exception_flags = 0;
  bool kept_64_bits = false;
} inside;

// Records the x87 state, shows whether a sum keeps 64 significant bits
// (1 + 2^-60 is exact only at 64-bit precision) and divides by zero, which
// sets a flag the entry must not hand back to the host.
void look_inside() {
  inside.control_word = x87::control_word();
  inside.exception_flags = status_word() & EXCEPTION_FLAGS;
  volatile long double one = 1.0L;
  volatile long double tiny = 0x1p-60L;
  volatile long double zero = 0.0L;
  const long double sum = one + tiny;
  inside.kept_64_bits = sum != one;
  volatile long double quotient = one / zero;
  (void)quotient;
}

double PANEL_CALL needle_callback(NeedleElement* element) {
  look_inside();
  return element->source_var.value;
}

std::int32_t PANEL_CALL mouse_handler(PixPoint* point, std::uint32_t flags) {
  look_inside();
  return point->x * 1000 + static_cast<std::int32_t>(flags);
}

int gauge_callback_service = 0;
void PANEL_CALL gauge_callback(GaugeHeader*, std::int32_t service, std::uint32_t) {
  look_inside();
  gauge_callback_service = service;
}

// A result with all 64 significant bits in use: returned through the entry,
// it must come back exactly, whatever the host's precision.
long double PANEL_CALL wide_result() {
  look_inside();
  volatile long double value = 1.0L + 0x1p-60L;
  return value;
}

struct HostWord {
  std::uint16_t word;
  const char* what;
};

const HostWord host_words[] = {
    {0x037F, "64-bit precision, nearest (a plain process)"},
    {0x027F, "53-bit precision, nearest"},
    {0x007F, "24-bit precision, nearest (a host whose graphics set it)"},
    {0x0F7F, "64-bit precision, toward zero"},
    {0x037A, "64-bit precision, invalid and zero-divide unmasked"},
    {0x0360, "64-bit precision, every exception unmasked"},
};

void expect_module_state(const char* what) {
  EXPECT_EQ(inside.control_word, MODULE_X87_CONTROL_WORD) << what;
  EXPECT_EQ(inside.exception_flags, 0) << what << ": the host's pending flag reached the module";
  EXPECT_FALSE(inside.kept_64_bits) << what << ": the module computed at 64-bit precision";
}

TEST(X87Entry, EveryKindOfCallRunsAt53BitsAndHandsBackTheHostsWord) {
  for (const HostWord& host : host_words) {
    SCOPED_TRACE(host.what);

    NeedleElement needle{};
    needle.source_var.value = 0.57;
    inside = {};
    enter_host_state(host.word);
    const double value = x87_entry<needle_callback>(&needle);
    const std::uint16_t word_after = x87::control_word();
    const std::uint16_t flags_after = status_word() & EXCEPTION_FLAGS;
    leave_host_state();
    expect_module_state(host.what);
    EXPECT_EQ(word_after, host.word);
    EXPECT_EQ(flags_after, 0) << "the module's zero divide was handed to the host";
    EXPECT_EQ(value, 0.57);

    PixPoint point{.x = 7, .y = 3};
    inside = {};
    enter_host_state(host.word);
    const std::int32_t handled = x87_entry<mouse_handler>(&point, 0x20000000u);
    const std::uint16_t handler_word_after = x87::control_word();
    leave_host_state();
    expect_module_state(host.what);
    EXPECT_EQ(handler_word_after, host.word);
    EXPECT_EQ(handled, 7 * 1000 + 0x20000000);

    inside = {};
    gauge_callback_service = 0;
    enter_host_state(host.word);
    x87_entry<gauge_callback>(nullptr, SERVICE_PANEL_UPDATE, 0);
    const std::uint16_t gauge_word_after = x87::control_word();
    leave_host_state();
    expect_module_state(host.what);
    EXPECT_EQ(gauge_word_after, host.word);
    EXPECT_EQ(gauge_callback_service, SERVICE_PANEL_UPDATE);
  }
}

TEST(X87Entry, AResultComesBackWithEveryBitTheModuleComputed) {
  for (const HostWord& host : host_words) {
    SCOPED_TRACE(host.what);
    enter_host_state(host.word);
    const long double value = x87_entry<wide_result>();
    leave_host_state();
    EXPECT_TRUE(value == 1.0L + 0x1p-60L);
  }
}

// A sum of the host's own: 2^24 + 1, which only 24-bit precision rounds.
[[gnu::noinline]] long double host_sum() {
  volatile long double big = 16777216.0L;
  volatile long double one = 1.0L;
  return big + one;
}

TEST(X87Entry, TheHostKeepsItsOwnPrecisionAfterTheCall) {
  // The host at 24-bit precision: its own sums round to 24 bits before and
  // after a call into the module, which runs at 53.
  NeedleElement needle{};
  inside = {};
  enter_host_state(0x007F);
  const long double before = host_sum();
  x87_entry<needle_callback>(&needle);
  const long double after = host_sum();
  leave_host_state();
  EXPECT_TRUE(before == 16777216.0L);
  EXPECT_TRUE(after == 16777216.0L);
  EXPECT_FALSE(inside.kept_64_bits);
  EXPECT_EQ(inside.control_word, MODULE_X87_CONTROL_WORD);
}

#endif

}  // namespace
