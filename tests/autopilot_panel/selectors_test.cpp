// The selector knobs and the vertical-speed wheel.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "panel_test_support.h"

// Named, then anonymous: the module's test files are compiled together.
namespace selectors {
namespace {

using Events = std::vector<std::pair<std::uint32_t, std::int32_t>>;

// Host variable tokens the tests write: the present altitude, the host's altitude-hold switch
// (which the AltitudeKnob fixture's host toggles) and the host's altitude target (which the
// display shows as the selected altitude).
constexpr std::uint32_t ALTITUDE = 0x4a, ALT_HOLD = 0x6c, ALT_TARGET = 0x6d;
constexpr std::size_t PICTURE = 1;                                   // the turning picture of a knob or the wheel
constexpr std::size_t IAS_LAMP = 3, ALT_LAMP = 4, ALTSEL_LAMP = 11;  // in `Autopilot controls`
constexpr std::size_t SELECTED_ALTITUDE = 10;                        // in `Autopilot display`

// Each test loads the module afresh from AUTOPILOT_PANEL_PATH, so picture counters, selected
// altitude and key events start over in every test.
class Selectors : public paneltest::ModuleTest {
 protected:
  Selectors() : ModuleTest(AUTOPILOT_PANEL_PATH) {}

  // ASSERT_TRUE here only returns from this helper, not from the test. Releasing straight after
  // the press, with no update in between, gives exactly one command and no hold repeats.
  void click(panelhost::GaugeId gauge, int x, int y) {
    ASSERT_TRUE(panel.mouse_down(gauge, x, y)) << x << "," << y;
    panel.mouse_up();
  }

  // Key events since the last clear, without the speed law's per-update event.
  Events commands() const {
    // The speed-law tests show that 0x10162 is sent on every update whatever the mode. Leaving it
    // out lets a comparison list only what a click caused, however many updates ran.
    Events out;
    for (const auto& event : events()) {
      if (event.first != 0x10162) out.push_back(event);
    }
    return out;
  }

  // The update comes first so the value covers clicks made since the last update.
  double picture(panelhost::GaugeId gauge) {
    panel.update();
    return panel.element(gauge, PICTURE).value;
  }
};

// ---------------------------------------------------------------------------
// Heading and course knobs

struct KnobCase {
  // The gauge name given to place(), then the event expected from one click on the right half and
  // one on the left half.
  const char* gauge;
  std::uint32_t right_event;
  std::uint32_t left_event;
};

// Failure messages then name the knob instead of printing the struct's bytes.
void PrintTo(const KnobCase& c, std::ostream* os) { *os << c.gauge; }

class Knob : public Selectors, public ::testing::WithParamInterface<KnobCase> {};

// The pictures run 0 to 5. Seven right clicks give 1, 2, 3, 4, 5, 0, 1, so 5 wraps to 0. Eight
// left clicks then give 0, 5, 4, ..., 0, 5, so 0 wraps to 5. Each click sends exactly one event.
TEST_P(Knob, PicturesStepRoundBothWays) {
  const KnobCase& c = GetParam();
  auto knob = place(c.gauge);
  EXPECT_EQ(picture(knob), 0.0);
  for (double expected : {1.0, 2.0, 3.0, 4.0, 5.0, 0.0, 1.0}) {
    // Clearing before each click leaves commands() holding only that click's event.
    panel.clear_key_events();
    click(knob, 45, 30);  // right half
    EXPECT_EQ(commands(), (Events{{c.right_event, 0}}));
    EXPECT_EQ(picture(knob), expected);
  }
  for (double expected : {0.0, 5.0, 4.0, 3.0, 2.0, 1.0, 0.0, 5.0}) {
    panel.clear_key_events();
    click(knob, 15, 30);  // left half
    EXPECT_EQ(commands(), (Events{{c.left_event, 0}}));
    EXPECT_EQ(picture(knob), expected);
  }
}

TEST_P(Knob, RepeatsWhileHeld) {
  const KnobCase& c = GetParam();
  auto knob = place(c.gauge);
  // With an interval of 2, six updates held give the press plus three repeats, which is 4 events
  // and picture 4. The four updates after release must add nothing.
  panel.set_repeat_interval(2);
  ASSERT_TRUE(panel.mouse_down(knob, 45, 30));
  panel.update(6);  // the click, then a repeat every second update
  panel.mouse_up();
  panel.update(4);
  EXPECT_EQ(commands(), (Events(4, {c.right_event, 0})));
  EXPECT_EQ(panel.element(knob, PICTURE).value, 4.0);
}

INSTANTIATE_TEST_SUITE_P(AutopilotSelectors, Knob,
                         ::testing::Values(KnobCase{"hdg_knob", 0x10157, 0x10158},
                                           KnobCase{"crs_knob", 0x1007f, 0x1007e}));

// Two right clicks take hdg from 0 to 2, and one left click wraps crs from 0 to 5. Neither moves
// the other's picture.
TEST_F(Selectors, HeadingAndCourseKnobsKeepTheirOwnPictures) {
  auto hdg = place("hdg_knob");
  auto crs = place("crs_knob");
  click(hdg, 45, 30);
  click(hdg, 45, 30);
  click(crs, 15, 30);
  EXPECT_EQ(picture(hdg), 2.0);
  EXPECT_EQ(picture(crs), 5.0);
}

// ---------------------------------------------------------------------------
// Vertical-speed wheel

TEST_F(Selectors, WheelStepsTheVerticalSpeedTargetOutsideIas) {
  // Events are never cleared here, so commands() lists all three clicks from load on. Upper clicks
  // send 0x10167 and lower clicks 0x10166, the pair the speed-law tests call DOWN and UP. The
  // picture goes 0, 1, 0, 1 whichever half is clicked.
  auto wheel = place("vs_wheel");
  EXPECT_EQ(picture(wheel), 0.0);
  click(wheel, 25, 30);  // upper half
  EXPECT_EQ(picture(wheel), 1.0);
  click(wheel, 25, 100);  // lower half
  EXPECT_EQ(picture(wheel), 0.0);
  click(wheel, 25, 100);
  EXPECT_EQ(picture(wheel), 1.0);
  EXPECT_EQ(commands(), (Events{{0x10167, 0}, {0x10166, 0}, {0x10166, 0}}));
}

TEST_F(Selectors, WheelStepsTheAirspeedTargetInIasAndLeavesIasEngaged) {
  auto controls = place("Autopilot controls");
  auto wheel = place("vs_wheel");
  // The present altitude is far below the target, so IAS is not captured during the test.
  panel.set_var(ALTITUDE, 0.0);
  panel.set_var(ALT_TARGET, 9000.0);
  // The controls read the host's values during an update, so one runs before IAS is pressed.
  panel.update();
  click(controls, 183, 29);  // IAS
  // No on_key_event is set in this fixture, so the host's altitude hold is switched on by hand.
  panel.set_var(ALT_HOLD, 1.0);
  panel.update();
  panel.clear_key_events();

  click(wheel, 25, 30);
  // In IAS the wheel sends 0x10168 and 0x10169 in place of the vertical-speed pair.
  EXPECT_EQ(commands(), (Events{{0x10168, 0}}));
  panel.clear_key_events();
  click(wheel, 25, 100);
  EXPECT_EQ(commands(), (Events{{0x10169, 0}}));
  panel.update(2);
  EXPECT_EQ(panel.element(controls, IAS_LAMP).value, 1.0);
  EXPECT_EQ(panel.element(wheel, PICTURE).value, 0.0);
}

// ---------------------------------------------------------------------------
// Altitude knob

class AltitudeKnob : public Selectors {
 protected:
  // The members are placed in the order they are declared: controls, display, then knob.
  AltitudeKnob() : controls(place("Autopilot controls")), display(place("Autopilot display")), knob(place("alt_knob")) {
    // A host that switches its altitude hold on and off as commanded.
    panel.on_key_event = [this](const panelhost::KeyEvent& event) {
      // 0x10107, which the ALTSEL press sends, toggles the hold. 0x10118, which a cancelling knob
      // click sends, only switches it off.
      if (event.id == 0x10107) panel.set_var(ALT_HOLD, panel.var(ALT_HOLD) != 0.0 ? 0.0 : 1.0);
      if (event.id == 0x10118) panel.set_var(ALT_HOLD, 0.0);
    };
    panel.set_var(ALTITUDE, 1000.0);
    panel.set_var(ALT_TARGET, 5000.0);
    // The controls take the 5000 ft target on this update, before any knob click. The last test
    // shows that clicks made before the controls' first update are overwritten.
    panel.update();
  }

  // Upper clicks add 100 ft to the selected altitude and lower clicks take 100 ft off.
  void up() { click(knob, 30, 10); }
  void down() { click(knob, 30, 45); }

  const std::string& shown_altitude() {
    panel.update();
    return panel.element(display, SELECTED_ALTITUDE).text;
  }

  // This reads without an update, so callers run panel.update() first.
  double lamp(std::size_t index) const { return panel.element(controls, index).value; }

  panelhost::GaugeId controls, display, knob;
};

TEST_F(AltitudeKnob, StepsTheSelectedAltitudeBy100FeetWithoutLimits) {
  EXPECT_EQ(shown_altitude(), "05000");
  up();
  up();
  EXPECT_EQ(shown_altitude(), "05200");
  // 5200 - 60 x 100 = -800. The display clamps this to 00000, but the value stays negative: nine
  // ups give -800 + 900 = 100.
  for (int i = 0; i < 60; ++i) down();  // down to -800 ft, shown as 0
  EXPECT_EQ(shown_altitude(), "00000");
  for (int i = 0; i < 9; ++i) up();  // the value below 0 was kept
  EXPECT_EQ(shown_altitude(), "00100");
  EXPECT_TRUE(commands().empty());
  // The selected altitude is what ALTSEL then flies to.
  panel.clear_key_events();
  click(controls, 186, 69);
  // ALTSEL sends the hold toggle, then 0x1024c carrying the selected 100 ft.
  EXPECT_EQ(commands(), (Events{{0x10107, 0}, {0x1024c, 100}}));
}

// The first click sends the cancel and still moves the selection. The second only moves it, so two
// ups give 5200 and both lamps end dark.
TEST_F(AltitudeKnob, InAltselTheFirstClickCancelsThenOnlyMoves) {
  click(controls, 186, 69);  // ALTSEL
  panel.update();
  ASSERT_EQ(lamp(ALTSEL_LAMP), 1.0);
  panel.clear_key_events();
  up();
  EXPECT_EQ(commands(), (Events{{0x10118, 0}}));
  panel.clear_key_events();
  up();
  EXPECT_TRUE(commands().empty());
  EXPECT_EQ(shown_altitude(), "05200");
  panel.update();
  EXPECT_EQ(lamp(ALTSEL_LAMP), 0.0);
  EXPECT_EQ(lamp(ALT_LAMP), 0.0);
}

// Two downs give 4800. The cancel goes out only on the first.
TEST_F(AltitudeKnob, InIasTheFirstClickCancelsThenOnlyMoves) {
  click(controls, 183, 29);  // IAS
  panel.update();
  ASSERT_EQ(lamp(IAS_LAMP), 1.0);
  panel.clear_key_events();
  down();
  EXPECT_EQ(commands(), (Events{{0x10118, 0}}));
  panel.clear_key_events();
  down();
  EXPECT_TRUE(commands().empty());
  EXPECT_EQ(shown_altitude(), "04800");
  panel.update();
  EXPECT_EQ(lamp(IAS_LAMP), 0.0);
}

TEST_F(AltitudeKnob, InAltClicksOnlyMoveTheSelectedAltitude) {
  click(controls, 183, 108);  // ALT at the present 1000 ft
  // Setting the host target as an ALT hold would doesn't change the selected altitude, which stays
  // independent: 5000 + 100 - 200 = 4900.
  panel.set_var(ALT_TARGET, 1000.0);
  panel.update();
  ASSERT_EQ(lamp(ALT_LAMP), 1.0);
  panel.clear_key_events();
  up();
  down();
  down();
  EXPECT_TRUE(commands().empty());
  EXPECT_EQ(shown_altitude(), "04900");
  EXPECT_EQ(lamp(ALT_LAMP), 1.0);
}

TEST_F(AltitudeKnob, RepeatsWhileHeld) {
  // Nine updates at an interval of 3 give the click plus three repeats, so 4 x 100 ft onto 5000
  // gives 5400.
  panel.set_repeat_interval(3);
  ASSERT_TRUE(panel.mouse_down(knob, 30, 10));
  panel.update(9);  // the click and three repeats
  panel.mouse_up();
  EXPECT_EQ(shown_altitude(), "05400");
}

TEST(AltitudeKnobBeforeTheControls, ClicksBeforeTheFirstControlsUpdateAreOverwritten) {
  panelhost::Panel panel;
  auto module = panel.load_module(AUTOPILOT_PANEL_PATH);
  auto knob = panel.place(module, "alt_knob");
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(panel.mouse_down(knob, 30, 10));
    panel.mouse_up();
  }
  panel.update();  // no controls on the panel yet: nothing reads the host's target
  panel.place(module, "Autopilot controls");
  auto display = panel.place(module, "Autopilot display");
  panel.set_var(ALT_TARGET, 3000.0);
  panel.update();
  // The display shows 03000, not 03300, so the three clicks made before the controls existed were
  // lost when the controls first read the host's target.
  EXPECT_EQ(panel.element(display, SELECTED_ALTITUDE).text, "03000");
}

}  // namespace
}  // namespace selectors
