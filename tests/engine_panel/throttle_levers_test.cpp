// The throttle quadrant, driven through the host as a pilot would: power and
// condition levers dragged and drawn, their detents and commands, the handle
// views, the flaps lever, the left lever, the T-handle and the readout.
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <string>
#include <vector>

#include "panel_test_support.h"

// Named, then anonymous: the module's test files are compiled together.
namespace throttle_levers {
namespace {

using panelhost::GaugeId;

constexpr std::uint32_t THROTTLE_1 = 0x22E;
constexpr std::uint32_t THROTTLE_2 = 0x238;
constexpr std::uint32_t MIXTURE_1 = 0x230;
constexpr std::uint32_t MIXTURE_2 = 0x23A;
constexpr std::uint32_t READOUT_TOKEN = 0x3C;
constexpr std::uint32_t FLAPS = 0x148;
constexpr std::uint32_t LEFT_LEVER = 0x143;
constexpr std::uint32_t T_HANDLE_A = 0x82;
constexpr std::uint32_t T_HANDLE_B = 0xA5;

// Element indices in the host's update order: the background, the chain
// positions 1 to 21, then the readout.
constexpr std::size_t FLAPS_STEM = 17;
constexpr std::size_t FLAPS_LOWER_VIEW = 18;
constexpr std::size_t FLAPS_UPPER_VIEW = 19;
constexpr std::size_t LEFT_LEVER_ELEMENT = 20;
constexpr std::size_t T_HANDLE = 21;
constexpr std::size_t READOUT = 22;

// One lever's four elements (stem, high, middle, low view) and its drag area.
struct Lever {
  const char* name;
  std::size_t stem;               // the views follow at stem + 1 (high), + 2 (middle), + 3 (low)
  int x;                          // a point inside the drag area
  int top;                        // gauge y of the top of the drag area
  std::uint32_t mixture_token;    // read by the power lever of the same engine
  std::uint32_t propeller_event;  // condition levers
  std::uint32_t mixture_event;
  std::uint32_t throttle_event;  // power levers
};
const Lever COND_1{"condition 1", 5, 230, 40, MIXTURE_1, 0x10183, 0x1017F, 0};
const Lever COND_2{"condition 2", 1, 280, 60, MIXTURE_2, 0x10184, 0x10180, 0};
const Lever POWER_1{"power 1", 13, 90, 60, MIXTURE_1, 0, 0, 0x1011C};
const Lever POWER_2{"power 2", 9, 150, 60, MIXTURE_2, 0, 0, 0x1011D};

class ThrottleLeversTest : public paneltest::ModuleTest {
 protected:
  ThrottleLeversTest() : ModuleTest(ENGINE_PANEL_PATH), quadrant(place("throttle.levers")) {}

  using Events = std::vector<std::pair<std::uint32_t, std::int32_t>>;

  // Presses on a lever y pixels below the top of its drag area and releases.
  Events drag(const Lever& lever, int y) {
    panel.clear_key_events();
    EXPECT_TRUE(panel.mouse_down(quadrant, lever.x, lever.top + y));
    panel.mouse_up();
    return events();
  }

  Events click(int x, int y) {
    panel.clear_key_events();
    EXPECT_TRUE(panel.mouse_down(quadrant, x, y));
    panel.mouse_up();
    return events();
  }

  // Which of the lever's handle views are shown: "high", "middle", "low"
  // joined by spaces, or "" when all three are hidden.
  std::string views(const Lever& lever) const {
    std::string out;
    const char* names[] = {"high", "middle", "low"};
    for (std::size_t i = 0; i < 3; ++i) {
      if (panel.element(quadrant, lever.stem + 1 + i).hidden()) continue;
      if (!out.empty()) out += " ";
      out += names[i];
    }
    return out;
  }

  // The lever's drawn position as the gauge callback last saw it (the last
  // of its four elements is the last call in an update).
  double drawn(const Lever& lever) const { return panel.element(quadrant, lever.stem + 3).value_y; }

  GaugeId quadrant;
};

// ---------------------------------------------------------------------------
// Power levers

TEST_F(ThrottleLeversTest, PowerLeverDragCommandsTheThrottleUnderThePointer) {
  struct Case {
    int y;
    std::int32_t sent;
  };
  for (const Lever* lever : {&POWER_1, &POWER_2}) {
    SCOPED_TRACE(lever->name);
    for (const Case& c : {Case{0, 16384}, Case{1, 16290}, Case{100, 7021}, Case{175, 0}, Case{279, -9736}}) {
      SCOPED_TRACE(c.y);
      EXPECT_EQ(drag(*lever, c.y), (Events{{lever->throttle_event, c.sent}}));
    }
    // The bottom edge (280 pixels down) lies outside the area; a drag that
    // started on the lever follows the pointer there and beyond, unlimited.
    panel.clear_key_events();
    ASSERT_TRUE(panel.mouse_down(quadrant, lever->x, lever->top));
    panel.mouse_move(lever->x, lever->top + 280);
    panel.mouse_move(lever->x, lever->top - 35);
    panel.mouse_up();
    EXPECT_EQ(events(),
              (Events{{lever->throttle_event, 16384}, {lever->throttle_event, -9830}, {lever->throttle_event, 19660}}));
  }
}

// The drawn lever follows the simulator, a tenth of the way per call, four
// calls per update (one per element); a drag alone does not move it.
TEST_F(ThrottleLeversTest, PowerLeverIsDrawnFromTheSimulatorThrottle) {
  panel.set_var(THROTTLE_1, 0.5);
  panel.set_var(THROTTLE_2, -0.2);
  panel.update();
  const double p1[] = {5.0, 9.5, 13.55, 17.195};
  for (std::size_t k = 0; k < 4; ++k) {
    EXPECT_NEAR(panel.element(quadrant, POWER_1.stem + k).value_y, p1[k], 1e-12) << k;
    EXPECT_EQ(panel.element(quadrant, POWER_1.stem + k).value, 0.0);
    EXPECT_NEAR(panel.element(quadrant, POWER_2.stem + k).value_y, p1[k] * -0.4, 1e-12) << k;
  }
  drag(POWER_1, 0);
  panel.update(200);
  EXPECT_NEAR(drawn(POWER_1), 50.0, 1e-9);
  EXPECT_NEAR(drawn(POWER_2), -20.0, 1e-9);
  // Whoever moves the throttle, the lever follows.
  panel.set_var(THROTTLE_1, 0.8);
  panel.update(200);
  EXPECT_NEAR(drawn(POWER_1), 80.0, 1e-9);
}

// A throttle of 2^-1074 gives a subnormal target: the lever, within the
// smallest normal number of it, takes it on the first call (the step of 0.9 of
// the way would be subnormal, rounded one way natively and another on the x87).
TEST_F(ThrottleLeversTest, PowerLeverLandsOnASubnormalTarget) {
  panel.set_var(THROTTLE_1, std::numeric_limits<double>::denorm_min());
  panel.set_var(THROTTLE_2, -std::numeric_limits<double>::denorm_min() * 3);
  panel.update(9);
  for (std::size_t k = 0; k < 4; ++k) {
    EXPECT_EQ(panel.element(quadrant, POWER_1.stem + k).value_y, std::numeric_limits<double>::denorm_min() * 100) << k;
    EXPECT_EQ(panel.element(quadrant, POWER_2.stem + k).value_y, std::numeric_limits<double>::denorm_min() * -300) << k;
  }
}

// ---------------------------------------------------------------------------
// Condition levers

TEST_F(ThrottleLeversTest, ConditionLeverDetentBoundaries) {
  struct Case {
    int y;
    double detent_position;
    bool propeller_lowest, fuel_off;
  };
  const Case cases[] = {
      {0, 100, false, false}, {35, 100, false, false}, {36, 50, false, false},  {122, 50, false, false},
      {123, 0, true, false},  {192, 0, true, false},   {193, -65, false, true}, {279, -65, false, true},
  };
  for (const Lever* lever : {&COND_1, &COND_2}) {
    SCOPED_TRACE(lever->name);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.y);
      Events expected;
      if (c.propeller_lowest) expected.emplace_back(lever->propeller_event, -16384);
      expected.emplace_back(lever->mixture_event, c.fuel_off ? 0 : 10);  // mixture reads zero here
      EXPECT_EQ(drag(*lever, c.y), expected);
      // The drawn lever glides to the detent's position.
      panel.update(100);
      EXPECT_NEAR(drawn(*lever), c.detent_position, 1e-9);
    }
  }
}

TEST_F(ThrottleLeversTest, ConditionLeverSendsItsRegionsEventsOnEveryDragCall) {
  for (const Lever* lever : {&COND_1, &COND_2}) {
    SCOPED_TRACE(lever->name);
    panel.clear_key_events();
    ASSERT_TRUE(panel.mouse_down(quadrant, lever->x, lever->top + 150));  // feather region
    panel.mouse_move(lever->x, lever->top + 151);
    panel.mouse_up();
    EXPECT_EQ(events(), (Events{{lever->propeller_event, -16384},
                                {lever->mixture_event, 10},
                                {lever->propeller_event, -16384},
                                {lever->mixture_event, 10}}));
  }
}

// The mixture restore goes out only while the simulator's mixture reads
// exactly zero (as the power lever's horizontal callback last read it).
TEST_F(ThrottleLeversTest, MixtureRestoreOnlyWhileTheMixtureReadsZero) {
  for (const Lever* lever : {&COND_1, &COND_2}) {
    SCOPED_TRACE(lever->name);
    panel.set_var(lever->mixture_token, 0.0);
    panel.update();
    EXPECT_EQ(drag(*lever, 250), (Events{{lever->mixture_event, 0}}));   // fuel off
    EXPECT_EQ(drag(*lever, 100), (Events{{lever->mixture_event, 10}}));  // out again: restore
    panel.set_var(lever->mixture_token, 1e-9);
    EXPECT_EQ(drag(*lever, 100), (Events{{lever->mixture_event, 10}})) << "not read before the next update";
    panel.update();
    EXPECT_EQ(drag(*lever, 100), Events{});
    EXPECT_EQ(drag(*lever, 150), (Events{{lever->propeller_event, -16384}}));
    EXPECT_EQ(drag(*lever, 250), (Events{{lever->mixture_event, 0}}));
    panel.set_var(lever->mixture_token, 0.0);
    panel.update();
  }
}

// Condition lever 1's drag area starts 20 pixels higher: the same pointer
// height gives it a position about 11.4 lower.
TEST_F(ThrottleLeversTest, ConditionLeverOneAreaStartsHigher) {
  // At gauge height 95: lever 1 is 55 pixels down its area (p = 68.6,
  // detent 1), lever 2 35 pixels down (p = 80, detent 0).
  ASSERT_TRUE(panel.mouse_down(quadrant, COND_1.x, 95));
  panel.mouse_up();
  ASSERT_TRUE(panel.mouse_down(quadrant, COND_2.x, 95));
  panel.mouse_up();
  panel.update(100);
  EXPECT_NEAR(drawn(COND_1), 50.0, 1e-9);
  EXPECT_NEAR(drawn(COND_2), 100.0, 1e-9);
  // Above lever 2's area but inside lever 1's.
  EXPECT_TRUE(panel.mouse_down(quadrant, COND_1.x, 45));
  panel.mouse_up();
  EXPECT_FALSE(panel.mouse_down(quadrant, COND_2.x, 55));
}

// From load both condition levers glide toward detent 1 (50), three tenths of
// the remaining way per call: 50 they never quite reach.
TEST_F(ThrottleLeversTest, ConditionLeversGlideTowardTheirDetent) {
  panel.update();
  const double first[] = {15.0, 25.5, 32.85, 37.995};
  for (std::size_t k = 0; k < 4; ++k) {
    EXPECT_NEAR(panel.element(quadrant, COND_1.stem + k).value_y, first[k], 1e-12) << k;
    EXPECT_NEAR(panel.element(quadrant, COND_2.stem + k).value_y, first[k], 1e-12) << k;
    EXPECT_EQ(panel.element(quadrant, COND_1.stem + k).value, 0.0);
  }
  panel.update(100);
  EXPECT_EQ(drawn(COND_1), std::nextafter(50.0, 0.0));
  EXPECT_EQ(drawn(COND_2), std::nextafter(50.0, 0.0));
  // Toward 0 it lands on 0 once within the smallest normal number: the steps
  // below it would be subnormal, which the 32-bit build rounds differently.
  drag(COND_2, 150);
  panel.update(1000);
  EXPECT_EQ(drawn(COND_2), 0.0);
  EXPECT_FALSE(std::signbit(drawn(COND_2)));
  EXPECT_EQ(drawn(COND_1), std::nextafter(50.0, 0.0));
}

// ---------------------------------------------------------------------------
// Handle views

TEST_F(ThrottleLeversTest, HandleViewsFollowTheDrawnPositions) {
  // Until the first per-update service every handle view is hidden and every
  // stem shown.
  for (const Lever* lever : {&COND_1, &COND_2, &POWER_1, &POWER_2}) {
    EXPECT_EQ(views(*lever), "") << lever->name;
    EXPECT_FALSE(panel.element(quadrant, lever->stem).hidden()) << lever->name;
  }
  EXPECT_TRUE(panel.element(quadrant, FLAPS_LOWER_VIEW).hidden());
  EXPECT_TRUE(panel.element(quadrant, FLAPS_UPPER_VIEW).hidden());

  panel.update();  // power levers at 0, condition levers gliding past 20
  EXPECT_EQ(views(POWER_1), "low");
  EXPECT_EQ(views(POWER_2), "low");
  EXPECT_EQ(views(COND_1), "middle");
  EXPECT_EQ(views(COND_2), "middle");

  // Power lever 1 at 90 and power lever 2 at 60 do not disturb each other.
  panel.set_var(THROTTLE_1, 0.9);
  panel.set_var(THROTTLE_2, 0.6);
  panel.update(100);
  EXPECT_EQ(views(POWER_1), "high");
  EXPECT_EQ(views(POWER_2), "middle");
  EXPECT_EQ(views(COND_2), "middle");
  // Just past a bound either way switches (40 from above, 80 from below).
  panel.set_var(THROTTLE_1, 0.4);
  panel.set_var(THROTTLE_2, 0.8);
  panel.update(300);
  EXPECT_GT(drawn(POWER_1), 40.0);
  EXPECT_LT(drawn(POWER_2), 80.0);
  EXPECT_EQ(views(POWER_1), "middle");
  EXPECT_EQ(views(POWER_2), "middle");
  panel.set_var(THROTTLE_1, 0.3);
  panel.set_var(THROTTLE_2, 0.9);
  panel.update(100);
  EXPECT_EQ(views(POWER_1), "low");
  EXPECT_EQ(views(POWER_2), "high");
  // Every stem stays shown throughout.
  for (std::size_t stem : {1u, 5u, 9u, 13u, 17u, 20u, 21u}) EXPECT_FALSE(panel.element(quadrant, stem).hidden());

  // Condition lever: top detent (glides past 60 to high), back to detent 1
  // (still above 60 after one update, below it after two), then feather
  // (still above 20 after one update from the top, below after two).
  drag(COND_1, 10);
  panel.update();
  EXPECT_EQ(views(COND_1), "high");
  panel.update(100);
  drag(COND_1, 100);
  panel.update();
  EXPECT_NEAR(drawn(COND_1), 62.005, 1e-9);
  EXPECT_EQ(views(COND_1), "high");
  panel.update();
  EXPECT_EQ(views(COND_1), "middle");
  drag(COND_1, 10);
  panel.update(100);
  drag(COND_1, 150);
  panel.update();
  EXPECT_NEAR(drawn(COND_1), 24.01, 1e-9);
  EXPECT_EQ(views(COND_1), "middle");
  panel.update();
  EXPECT_EQ(views(COND_1), "low");
  EXPECT_EQ(views(COND_2), "middle");
}

// A drawn position exactly on a bound leaves the views as they were. The
// throttle values were chosen so that the update's four 10 % steps land
// exactly on the bound; the test checks that they did.
TEST_F(ThrottleLeversTest, PowerLeverExactlyOnABoundKeepsItsView) {
  struct Case {
    double settle;  // throttle for the updates before
    int settle_updates;
    double land;  // throttle for the update that lands on the bound
    double bound;
    const char* view;
  };
  const Case cases[] = {
      {0.0, 0, 1.1631288165164293, 40.0, ""},  // from load: no view yet
      {0.0, 0, 2.3262576330328586, 80.0, ""},        {0.3, 1, 0.9662988165164293, 40.0, "low"},
      {0.6, 200, 1.181564408258215, 80.0, "middle"}, {0.9, 200, 0.6092177958708938, 80.0, "high"},
      {0.9, 200, -0.5539110206455357, 40.0, "high"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.settle << " then " << c.land);
    panel.unload_module(module);
    module = panel.load_module(ENGINE_PANEL_PATH);
    quadrant = place("throttle.levers");
    panel.set_var(THROTTLE_1, c.settle);
    panel.set_var(THROTTLE_2, c.settle);
    panel.update(c.settle_updates);
    panel.set_var(THROTTLE_1, c.land);
    panel.set_var(THROTTLE_2, c.land);
    panel.update();
    ASSERT_EQ(drawn(POWER_1), c.bound);
    ASSERT_EQ(drawn(POWER_2), c.bound);
    EXPECT_EQ(views(POWER_1), c.view);
    EXPECT_EQ(views(POWER_2), c.view);
  }
}

TEST_F(ThrottleLeversTest, GaugeCallbackActsOnThePerUpdateServiceOnly) {
  std::vector<std::uint32_t> at_load;
  for (const auto& view : panel.elements(quadrant)) at_load.push_back(view.image_flags());
  for (std::int32_t code : {0, 1, 5, 7, -6}) {
    panel.call_gauge_callback(quadrant, code, 0xffffffffu);
    for (std::size_t i = 0; i < at_load.size(); ++i) {
      EXPECT_EQ(panel.element(quadrant, i).image_flags(), at_load[i]) << code << " " << i;
    }
  }
  // Every position drawn at 0 from load: low views, upper flaps view.
  panel.call_gauge_callback(quadrant, 6, 0);
  for (const Lever* lever : {&COND_1, &COND_2, &POWER_1, &POWER_2}) EXPECT_EQ(views(*lever), "low") << lever->name;
  EXPECT_FALSE(panel.element(quadrant, FLAPS_UPPER_VIEW).hidden());
  EXPECT_TRUE(panel.element(quadrant, FLAPS_LOWER_VIEW).hidden());
  EXPECT_EQ(panel.element(quadrant, FLAPS_UPPER_VIEW).image_flags(), 0x3u);  // only the hidden bit changes
}

// ---------------------------------------------------------------------------
// Flaps lever, left lever, T-handle, readout

TEST_F(ThrottleLeversTest, FlapsLeverHalvesTheDistanceEachCallAndSwitchesViewPast10000) {
  panel.update();
  EXPECT_FALSE(panel.element(quadrant, FLAPS_UPPER_VIEW).hidden());
  EXPECT_TRUE(panel.element(quadrant, FLAPS_LOWER_VIEW).hidden());

  panel.set_var(FLAPS, 16000.0);
  panel.update();
  EXPECT_EQ(panel.element(quadrant, FLAPS_STEM).value_y, 8000.0);
  EXPECT_EQ(panel.element(quadrant, FLAPS_LOWER_VIEW).value_y, 12000.0);
  EXPECT_EQ(panel.element(quadrant, FLAPS_UPPER_VIEW).value_y, 14000.0);
  EXPECT_EQ(panel.element(quadrant, FLAPS_STEM).value, 0.0);
  EXPECT_TRUE(panel.element(quadrant, FLAPS_UPPER_VIEW).hidden());
  EXPECT_FALSE(panel.element(quadrant, FLAPS_LOWER_VIEW).hidden());
  EXPECT_FALSE(panel.element(quadrant, FLAPS_STEM).hidden());

  // Settling on exactly 10000 keeps the view, whichever side it came from.
  panel.set_var(FLAPS, 10000.0);
  panel.update(100);
  ASSERT_EQ(panel.element(quadrant, FLAPS_UPPER_VIEW).value_y, 10000.0);
  EXPECT_FALSE(panel.element(quadrant, FLAPS_LOWER_VIEW).hidden());
  EXPECT_TRUE(panel.element(quadrant, FLAPS_UPPER_VIEW).hidden());
  panel.set_var(FLAPS, 0.0);
  panel.update(100);
  EXPECT_FALSE(panel.element(quadrant, FLAPS_UPPER_VIEW).hidden());
  panel.set_var(FLAPS, 10000.0);
  panel.update(100);
  ASSERT_EQ(panel.element(quadrant, FLAPS_UPPER_VIEW).value_y, 10000.0);
  EXPECT_FALSE(panel.element(quadrant, FLAPS_UPPER_VIEW).hidden());
  EXPECT_TRUE(panel.element(quadrant, FLAPS_LOWER_VIEW).hidden());
}

TEST_F(ThrottleLeversTest, FlapsAndLeftLeverClicksSendTheirCommands) {
  EXPECT_EQ(click(310, 65), (Events{{0x100DF, 0}}));  // upper flaps area
  EXPECT_EQ(click(364, 119), (Events{{0x100DF, 0}}));
  EXPECT_EQ(click(310, 200), (Events{{0x100DE, 0}}));  // lower flaps area
  EXPECT_EQ(click(364, 259), (Events{{0x100DE, 0}}));
  EXPECT_EQ(click(26, 150), (Events{{0x100D8, 0}}));  // left lever
  EXPECT_EQ(click(44, 199), (Events{{0x100D8, 0}}));
  // Between the flaps areas, and beside the left lever's area, nothing.
  panel.clear_key_events();
  EXPECT_FALSE(panel.mouse_down(quadrant, 330, 150));
  EXPECT_FALSE(panel.mouse_down(quadrant, 50, 150));
  EXPECT_TRUE(panel.key_events().empty());
}

TEST_F(ThrottleLeversTest, LeftLeverIsDrawnStraightFromTheSimulator) {
  for (double v : {0.0, 35000.5, 70000.0, 80000.0, -5.0}) {
    panel.set_var(LEFT_LEVER, v);
    panel.update();
    EXPECT_EQ(panel.element(quadrant, LEFT_LEVER_ELEMENT).value_y, v);
    EXPECT_EQ(panel.element(quadrant, LEFT_LEVER_ELEMENT).value, 0.0);
  }
}

// The T-handle shows pulled (1) once both quantities exceed 5000, pushed (0)
// once either is below; exactly 5000 with neither below keeps the state.
TEST_F(ThrottleLeversTest, THandleStateFollowsTheSimulatorQuantities) {
  struct Case {
    double a, b, state;
  };
  const Case cases[] = {
      {5000, 6000, 0}, {6000, 4000, 0}, {6000, 6000, 1}, {5000, 6000, 1},     {6000, 5000, 1},
      {5000, 5000, 1}, {4999, 9000, 0}, {5000, 5000, 0}, {5000.5, 5000.5, 1}, {0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.a << ", " << c.b);
    panel.set_var(T_HANDLE_A, c.a);
    panel.set_var(T_HANDLE_B, c.b);
    panel.update();
    EXPECT_EQ(panel.element(quadrant, T_HANDLE).value, c.state);
  }
}

TEST_F(ThrottleLeversTest, THandleClickSendsTheCommandForTheOtherState) {
  constexpr int X = 110, Y = 360;
  const Events pull{{0x100ED, 16000}};
  const Events push{{0x100ED, 100}};
  // While the simulator's quantities stay below 5000, the icon puts the state
  // back to 0 and every click pulls again.
  panel.update();
  EXPECT_EQ(click(X, Y), pull);
  panel.update();
  EXPECT_EQ(panel.element(quadrant, T_HANDLE).value, 0.0);
  EXPECT_EQ(click(X, Y), pull);
  panel.update();
  EXPECT_EQ(click(X, Y), pull);
  // Once both exceed 5000 the icon shows pulled, and every click pushes.
  panel.set_var(T_HANDLE_A, 6000);
  panel.set_var(T_HANDLE_B, 6000);
  panel.update();
  EXPECT_EQ(panel.element(quadrant, T_HANDLE).value, 1.0);
  EXPECT_EQ(click(X, Y), push);
  panel.update();
  EXPECT_EQ(panel.element(quadrant, T_HANDLE).value, 1.0);
  EXPECT_EQ(click(X, Y), push);
  // Where the rule leaves the state alone, the flipped value survives.
  panel.set_var(T_HANDLE_A, 5000);
  panel.update();
  EXPECT_EQ(panel.element(quadrant, T_HANDLE).value, 0.0);
  EXPECT_EQ(click(X, Y), pull);
  panel.update();
  EXPECT_EQ(panel.element(quadrant, T_HANDLE).value, 1.0);
  EXPECT_EQ(click(X, Y), push);
  panel.update();
  EXPECT_EQ(panel.element(quadrant, T_HANDLE).value, 0.0);
  // Two clicks between updates alternate.
  EXPECT_EQ(click(X, Y), pull);
  EXPECT_EQ(click(X, Y), push);
  // Inside the T-handle's parent area but outside its click area: nothing.
  EXPECT_FALSE(panel.mouse_down(quadrant, 200, 360));
}

TEST_F(ThrottleLeversTest, ReadoutShowsTheValueKeptFromToken0x3C) {
  struct Case {
    double token;
    const char* text;
    double value;
  };
  const Case cases[] = {
      {7.0, "  7", 7.0},       {-5.0, " -5", -5.0},         {42.9, " 42", 42.0},
      {999.0, "999", 999.0},   {-99.0, "-99", -99.0},       {1000.0, "999", 1000.0},
      {-100.0, "-99", -100.0}, {1e12, "999", 2147483647.0}, {-1e12, "-99", -2147483648.0},
      {0.0, "  0", 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.token);
    panel.set_var(READOUT_TOKEN, c.token);
    panel.update();
    EXPECT_EQ(panel.element(quadrant, READOUT).text, c.text);
    EXPECT_EQ(panel.element(quadrant, READOUT).value, c.value);
    EXPECT_FALSE(panel.element(quadrant, READOUT).text_overflow);
  }
}

// ---------------------------------------------------------------------------
// What the other engine gauges see of the quadrant

// Without the quadrant the condition levers stay in detent 1, the propeller
// dials govern on the detent-1 schedule; with it, a drag to the feather
// detent stops that.
TEST_F(ThrottleLeversTest, ConditionDetentsStartAtOneForThePropellerGoverning) {
  panel.remove(quadrant);
  place("proprpm1");
  panel.set_var(0x22f, 0.5);   // propeller lever at half travel: 8190
  panel.set_var(0x3d, 160.0);  // 160 knots: governed speed 88.4 %
  panel.update();
  EXPECT_EQ(events(), (Events{{0x10183, 8897}}));

  quadrant = place("throttle.levers");
  drag(COND_1, 150);
  panel.clear_key_events();
  panel.update();
  EXPECT_EQ(events(), Events{});
}

}  // namespace
}  // namespace throttle_levers
