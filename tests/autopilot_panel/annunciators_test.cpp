// The mode annunciators: the mode-control panel's readout and the flight-mode
// strip on the attitude indicator.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>

#include "panel_test_support.h"

// Named, then anonymous: the module's test files are compiled together.
namespace annunciators {
namespace {

// Tokens of the host variables these tests set through set_var, named for how the tests use them.
constexpr std::uint32_t ALTITUDE = 0x4a, AP_MASTER = 0x67, NAV_HOLD = 0x69, HDG_HOLD = 0x6a, HDG_TARGET = 0x6b,
                        ALT_HOLD = 0x6c, ALT_TARGET = 0x6d, APP_HOLD = 0x70, YAW_DAMPER = 0x72, SPD_TARGET = 0x74,
                        VS_TARGET = 0x78, COURSE = 0x2d;

// Elements of `Autopilot display` in update order.
enum : std::size_t {
  // Indices of the display's elements, starting at 1. WordCase relies on this, using 0 to mean a
  // word that has no element on that gauge.
  YD_WORD = 1,
  IAS_WORD,
  ALT_WORD,
  APP_WORD,
  NAV_WORD,
  HDG_WORD,
  AP_WORD,
  HEADING,
  HDG_LABEL,
  SELECTED_ALTITUDE,
  ALTSEL_LABEL,
  COURSE_READOUT,
  CRS_LABEL,
  AIRSPEED_TARGET,
  IAS_LABEL,
  VS_READOUT,
  VS_LABEL
};
// Elements of `Autopilot ADIdisplay` in update order.
enum : std::size_t { ADI_VS = 1, ADI_IAS, ADI_ALT, ADI_LOC, ADI_VOR, ADI_HDG };

class Annunciators : public paneltest::ModuleTest {
 protected:
  // The controls first, so the mode logic runs before the readouts in each update.
  Annunciators()
      : ModuleTest(AUTOPILOT_PANEL_PATH),
        controls(place("Autopilot controls")),
        display(place("Autopilot display")),
        adi(place("Autopilot ADIdisplay")) {}

  // Coordinates are within the controls gauge. The mouse_down must land on a clickable area, or
  // the test fails before the release.
  void press(int x, int y) {
    ASSERT_TRUE(panel.mouse_down(controls, x, y));
    panel.mouse_up();
  }
  // Fixed positions of the IAS, ALTSEL and ALT buttons on the controls gauge.
  void press_ias() { press(183, 29); }
  void press_altsel() { press(186, 69); }
  void press_alt() { press(183, 108); }

  // Returns the text the element holds after the last update.
  const std::string& text(panelhost::GaugeId gauge, std::size_t index) const {
    return panel.element(gauge, index).text;
  }

  // No element of either gauge has written past its maximum characters.
  void expect_no_overflow() const {
    // Every element of the display and of the attitude strip must have stayed within its character
    // limit.
    for (auto gauge : {display, adi}) {
      for (const auto& view : panel.elements(gauge)) EXPECT_FALSE(view.text_overflow);
    }
  }

  // Members are initialised in this declaration order, so this order, not the order in the
  // initializer list, decides which gauge is placed first.
  panelhost::GaugeId controls, display, adi;
};

// Checked after a single update with every variable at its default value; the trailing spaces are
// part of each label.
TEST_F(Annunciators, LabelsKeepTheirSpacing) {
  panel.update();
  EXPECT_EQ(text(display, HDG_LABEL), "HDG      ");
  EXPECT_EQ(text(display, ALTSEL_LABEL), "ALTSEL        FT");
  EXPECT_EQ(text(display, CRS_LABEL), "CRS      ");
  EXPECT_EQ(text(display, IAS_LABEL), "IAS     KTS");
  EXPECT_EQ(text(display, VS_LABEL), "VS        FT/MIN");
}

struct NumberCase {
  std::uint32_t token;
  std::size_t element;
  double value;
  const char* text;
  // The value the element holds after the update; it can differ from the input when the callback
  // clamps.
  double shown;  // the callback's result
};

// Names each parameter in gtest's output by its element index and input value.
void PrintTo(const NumberCase& c, std::ostream* os) { *os << "element " << c.element << " at " << c.value; }

class NumberReadout : public Annunciators, public ::testing::WithParamInterface<NumberCase> {};

// For each case, the text must match, the element's value must be the callback's result, and
// nothing may overflow.
TEST_P(NumberReadout, ClampsTruncatesAndFits) {
  const NumberCase& c = GetParam();
  panel.set_var(c.token, c.value);
  panel.update();
  EXPECT_EQ(text(display, c.element), c.text);
  EXPECT_EQ(panel.element(display, c.element).value, c.shown);
  expect_no_overflow();
}

// For example, a heading of -3 is clamped to 0 and shows "000", while 7.9 is truncated to "007". A
// vertical speed of 9000 clamps to 6000. An airspeed of 1000 shows "999" but keeps 1000 as its
// value, because the text is pinned while the value is not.
INSTANTIATE_TEST_SUITE_P(AutopilotAnnunciators, NumberReadout,
                         ::testing::Values(NumberCase{HDG_TARGET, HEADING, -3.0, "000", 0.0},
                                           NumberCase{HDG_TARGET, HEADING, 7.9, "007", 7.9},
                                           NumberCase{HDG_TARGET, HEADING, 359.0, "359", 359.0},
                                           NumberCase{HDG_TARGET, HEADING, 1.0e7, "99999",
                                                      1.0e7},  // pinned to five characters
                                           NumberCase{COURSE, COURSE_READOUT, -0.5, "000", 0.0},
                                           NumberCase{COURSE, COURSE_READOUT, 45.99, "045", 45.99},
                                           NumberCase{VS_TARGET, VS_READOUT, -7200.0, "-6000", -6000.0},
                                           NumberCase{VS_TARGET, VS_READOUT, 6000.0, " 6000", 6000.0},
                                           NumberCase{VS_TARGET, VS_READOUT, 9000.0, " 6000", 6000.0},
                                           NumberCase{VS_TARGET, VS_READOUT, 850.6, "  850", 850.6},
                                           NumberCase{VS_TARGET, VS_READOUT, -850.6, " -850", -850.6},
                                           NumberCase{SPD_TARGET, AIRSPEED_TARGET, 250.7, "250", 250.7},
                                           NumberCase{SPD_TARGET, AIRSPEED_TARGET, 95.0, "095", 95.0},
                                           NumberCase{SPD_TARGET, AIRSPEED_TARGET, -5.0, "-05", -5.0},
                                           NumberCase{SPD_TARGET, AIRSPEED_TARGET, 1000.0, "999", 1000.0},    // pinned
                                           NumberCase{SPD_TARGET, AIRSPEED_TARGET, -100.0, "-99", -100.0}));  // pinned

struct AltitudeCase {
  // The value set before the first update; it is the one the readout keeps.
  double first_target;  // token 0x6d at the first update: the selected altitude
  const char* text;
  double shown;
};

void PrintTo(const AltitudeCase& c, std::ostream* os) { *os << c.first_target << " ft"; }

class SelectedAltitude : public Annunciators, public ::testing::WithParamInterface<AltitudeCase> {};

// The second update moves the host's target to 4444, yet the readout must still show the first
// target, clamped and pinned.
TEST_P(SelectedAltitude, ShowsTheModulesOwnValue) {
  const AltitudeCase& c = GetParam();
  panel.set_var(ALT_TARGET, c.first_target);
  panel.update();
  panel.set_var(ALT_TARGET, 4444.0);  // the host's target moves; the readout does not
  panel.update();
  EXPECT_EQ(text(display, SELECTED_ALTITUDE), c.text);
  EXPECT_EQ(panel.element(display, SELECTED_ALTITUDE).value, c.shown);
  expect_no_overflow();
}

// -100 is clamped to 0 and shows "00000". 123456 shows "99999" but keeps its value, because only
// the text is pinned.
INSTANTIATE_TEST_SUITE_P(AutopilotAnnunciators, SelectedAltitude,
                         ::testing::Values(AltitudeCase{2500.0, "02500", 2500.0}, AltitudeCase{-100.0, "00000", 0.0},
                                           AltitudeCase{99999.0, "99999", 99999.0},
                                           AltitudeCase{123456.0, "99999", 123456.0}));

// A mode word may appear on the display, the strip or both. An element index of 0 skips that side.
struct WordCase {
  std::uint32_t token;
  std::size_t display_element;  // 0: not on the display
  const char* display_word;
  std::size_t adi_element;  // 0: not on the strip
  const char* adi_word;
};

void PrintTo(const WordCase& c, std::ostream* os) { *os << c.display_word; }

class HostModeWords : public Annunciators, public ::testing::WithParamInterface<WordCase> {};

TEST_P(HostModeWords, ShownOnlyWhileTheTokenIsAboveZero) {
  const WordCase& c = GetParam();
  // Of these values, the word is shown only for 1, 0.25 and 2. Each update must also store the raw
  // token value in the display element, negative ones included.
  for (double value : {1.0, 0.0, -1.0, 0.25, 2.0}) {
    panel.set_var(c.token, value);
    panel.update();
    const bool shown = value > 0.0;
    if (c.display_element != 0) {
      EXPECT_EQ(text(display, c.display_element), shown ? c.display_word : "") << value;
      EXPECT_EQ(panel.element(display, c.display_element).value, value);
    }
    if (c.adi_element != 0) {
      EXPECT_EQ(text(adi, c.adi_element), shown ? c.adi_word : "") << value;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(AutopilotAnnunciators, HostModeWords,
                         ::testing::Values(WordCase{YAW_DAMPER, YD_WORD, "YD", 0, ""},
                                           WordCase{AP_MASTER, AP_WORD, "AP", 0, ""},
                                           WordCase{APP_HOLD, APP_WORD, "APP", ADI_LOC, "LOC"},
                                           WordCase{NAV_HOLD, NAV_WORD, "NAV", ADI_VOR, "VOR"},
                                           WordCase{HDG_HOLD, HDG_WORD, "HDG", ADI_HDG, "HDG"}));

// With the aircraft at 0 ft and the target at 9000 ft, the host's hold lights ALT on the display,
// but the strip shows VS, not ALT.
TEST_F(Annunciators, HostAltitudeHoldShowsAltOnTheDisplayOnly) {
  panel.set_var(ALT_HOLD, 1.0);
  panel.set_var(ALTITUDE, 0.0);
  panel.set_var(ALT_TARGET, 9000.0);
  panel.update();  // far from the target: the module arms ALTSEL
  EXPECT_EQ(text(display, ALT_WORD), "ALT");
  EXPECT_EQ(text(adi, ADI_VS), "VS");
  EXPECT_EQ(text(adi, ADI_ALT), "");
}

// The aircraft starts far below the target. After IAS is pressed with the host's hold on, the
// display shows both IAS and ALT, while the strip shows IAS alone.
TEST_F(Annunciators, IasWithTheHoldOnShowsBothWordsOnTheDisplayButOnlyIasOnTheStrip) {
  panel.set_var(ALTITUDE, 0.0);
  panel.set_var(ALT_TARGET, 9000.0);
  panel.update();
  press_ias();
  panel.set_var(ALT_HOLD, 1.0);
  panel.update();
  EXPECT_EQ(text(display, IAS_WORD), "IAS");
  EXPECT_EQ(text(display, ALT_WORD), "ALT");
  EXPECT_EQ(text(adi, ADI_VS), "");
  EXPECT_EQ(text(adi, ADI_IAS), "IAS");
  EXPECT_EQ(text(adi, ADI_ALT), "");
}

// Before any button is pressed, no vertical mode shows on the strip and IAS is not shown on the
// display.
TEST_F(Annunciators, StripShowsTheOneVerticalModeEngaged) {
  panel.set_var(ALTITUDE, 0.0);
  panel.set_var(ALT_TARGET, 9000.0);
  panel.update();
  EXPECT_EQ(text(adi, ADI_VS) + text(adi, ADI_IAS) + text(adi, ADI_ALT), "");
  EXPECT_EQ(text(display, IAS_WORD), "");

  // The host's hold is set alongside the button presses. Each press then moves the strip to a
  // single word: VS after ALTSEL, ALT after ALT, and IAS after IAS.
  panel.set_var(ALT_HOLD, 1.0);  // the host follows the buttons
  press_altsel();
  panel.update();
  EXPECT_EQ(text(adi, ADI_VS) + "|" + text(adi, ADI_IAS) + "|" + text(adi, ADI_ALT), "VS||");
  press_alt();
  panel.update();
  EXPECT_EQ(text(adi, ADI_VS) + "|" + text(adi, ADI_IAS) + "|" + text(adi, ADI_ALT), "||ALT");
  press_ias();
  panel.update();
  EXPECT_EQ(text(adi, ADI_VS) + "|" + text(adi, ADI_IAS) + "|" + text(adi, ADI_ALT), "|IAS|");
  EXPECT_EQ(text(display, IAS_WORD), "IAS");
}

}  // namespace
}  // namespace annunciators
