// The panel host against the fixture module.
#include <gtest/gtest.h>

#include <numbers>

#include "panel_services.h"
#include "panel_test_support.h"

namespace {

using panelhost::ElementListService;
using panelhost::HostError;
using panelhost::KeyEvent;
using panelhost::Routine;

// Each test gets its own fixture, which hands the fixture module's path to ModuleTest; the tests
// then drive the inherited `panel` and `place`, and reassign `module` when they reload it.
class FixtureTest : public paneltest::ModuleTest {
 protected:
  FixtureTest() : ModuleTest(FIXTURE_PANEL_PATH) {}

  // Element positions of fixture.dial in update order.
  static constexpr std::size_t ROOT = 0, NEEDLE_AT = 1, HIDDEN_STRING = 2, ICON_AT = 3, MOVING = 4, CARELESS = 5;

  // Scans every key event recorded since the panel was made, in the order recorded, and keeps the
  // values of those with this id. A sequence such as {5, 6} is therefore one value per update or
  // click, oldest first.
  std::vector<std::int32_t> values_of(std::uint32_t id) const {
    std::vector<std::int32_t> out;
    for (const auto& event : panel.key_events()) {
      if (event.id == id) out.push_back(event.value);
    }
    return out;
  }
};

// Depths 0, 1, 2, 3, 4, 1 show a chain of four elements, each nested in the one before, under the
// root, followed by a second child of the root. This child is CARELESS, last in update order.
TEST_F(FixtureTest, UpdateOrderIsDepthFirstWithListOrder) {
  auto dial = place("fixture.dial");
  const auto& elements = panel.elements(dial);
  ASSERT_EQ(elements.size(), 6u);
  const ElementKind kinds[] = {STATIC_IMAGE, NEEDLE, STRING, ICON, MOVING_IMAGE, STRING};
  const int depths[] = {0, 1, 2, 3, 4, 1};
  for (std::size_t i = 0; i < elements.size(); ++i) {
    EXPECT_EQ(elements[i].element->kind, kinds[i]) << i;
    EXPECT_EQ(elements[i].depth, depths[i]) << i;
  }
}

// The needle turns 0.42 into 42, and the slot test below turns 0.5 into 50. The other expected
// values are what the fixture's callbacks derive from these inputs. The root's zero call count
// shows that update invokes no callback for it.
TEST_F(FixtureTest, UpdateReadsTokensCallsCallbacksAndRecordsResults) {
  auto dial = place("fixture.dial");
  panel.set_var(0x275, 0.42);
  panel.set_var(0x60, 3.0);
  panel.set_var(0x40, 7.0);
  panel.update();
  EXPECT_DOUBLE_EQ(panel.element(dial, NEEDLE_AT).value, 42.0);
  EXPECT_DOUBLE_EQ(panel.element(dial, ICON_AT).value, 3.0);
  EXPECT_DOUBLE_EQ(panel.element(dial, MOVING).value, 12.5);
  EXPECT_DOUBLE_EQ(panel.element(dial, MOVING).value_y, 14.0);  // through lookup_var
  EXPECT_EQ(panel.element(dial, HIDDEN_STRING).text, "  1");
  EXPECT_EQ(panel.element(dial, ROOT).calls, 0u);
}

// The fixture reports slots 0, 1 and 2 of the hidden string as key events 0xB00, 0xB01 and 0xB02.
// The tick set to 100 is read as 100 on the first update and 101 on the second, so each update
// reads the tick before advancing it. After the second update, previous_value holds the first
// update's 5.
TEST_F(FixtureTest, ZeroSizedStringRunsEveryUpdateWithCurrentSlots) {
  auto dial = place("fixture.dial");
  panel.set_var(0x10, 5.0);
  panel.set_var(0x20, -8.0);
  panel.set_var(panelhost::TOKEN_TICK, 100.0);
  panel.update();
  panel.set_var(0x10, 6.0);
  panel.update();
  EXPECT_EQ(values_of(0xB00), (std::vector<std::int32_t>{5, 6}));
  EXPECT_EQ(values_of(0xB01), (std::vector<std::int32_t>{100, 101}));
  EXPECT_EQ(values_of(0xB02), (std::vector<std::int32_t>{-8, -8}));
  EXPECT_EQ(panel.element(dial, HIDDEN_STRING).calls, 2u);
  auto* string = element_as<StringElement>(panel.element(dial, HIDDEN_STRING).element);
  EXPECT_EQ(string->box.x, 0);
  EXPECT_DOUBLE_EQ(string->source_vars[0].previous_value, 5.0);
}

// A module may point a slot at another token, or at none, between updates:
// each update reads every slot by the token it holds then.
TEST_F(FixtureTest, SlotsPointedAtOtherTokensAreReadByTheirNewTokens) {
  auto dial = place("fixture.dial");
  auto* string = element_as<StringElement>(panel.element(dial, HIDDEN_STRING).element);
  auto* needle = element_as<NeedleElement>(panel.element(dial, NEEDLE_AT).element);
  SourceVar* slots = string->source_vars;
  // These are saved so that the end of the test can restore the module's own records.
  const std::uint32_t declared[] = {slots[0].token, slots[1].token, slots[2].token, needle->source_var.token};
  panel.set_var(0x10, 5.0);
  panel.set_var(0x20, -8.0);
  panel.set_var(0x21, 9.0);
  panel.set_var(0x22, 0.5);
  panel.set_var(panelhost::TOKEN_TICK, 100.0);
  // This first update reports 5, 100 and -8, the first entry of each sequence checked below.
  panel.update();

  slots[0].token = 0x21;  // another token
  slots[1].token = 0;     // none: keeps its value
  needle->source_var.token = 0x22;
  panel.update();
  // previous_value is still the 5 read through 0x10 on the first update, although the slot now
  // reads 9 through 0x21.
  EXPECT_DOUBLE_EQ(slots[0].previous_value, 5.0);
  // With no token, slot 1 keeps 100 while the tick has moved on to 101.
  EXPECT_DOUBLE_EQ(slots[1].value, 100.0);
  // The needle's new token 0x22 holds 0.5, which the needle scales to 50.
  EXPECT_DOUBLE_EQ(panel.element(dial, NEEDLE_AT).value, 50.0);

  slots[1].token = panelhost::TOKEN_TICK;  // a token again
  slots[2].token = 0;
  panel.set_var(0x20, -9.0);
  panel.update();
  // The third update reads tick 102: the tick advanced on every update, including the one in which
  // slot 1 did not read it. Slot 2, which now has no token, keeps -8 even though 0x20 was changed
  // to -9.
  EXPECT_EQ(values_of(0xB00), (std::vector<std::int32_t>{5, 9, 9}));
  EXPECT_EQ(values_of(0xB01), (std::vector<std::int32_t>{100, 100, 102}));
  EXPECT_EQ(values_of(0xB02), (std::vector<std::int32_t>{-8, -8, -8}));
  EXPECT_DOUBLE_EQ(slots[1].previous_value, 100.0);

  // The records are the module's: put back what it declared.
  for (int i = 0; i < 3; ++i) slots[i].token = declared[i];
  // The needle's token is restored along with the string's three slots.
  needle->source_var.token = declared[3];
}

// A needle at rest keeps its angle from one update to the next; a module
// that changes the values of its calibration points or its step limit in
// place moves it on the same update.
TEST_F(FixtureTest, NeedleAtRestFollowsChangesToItsTableAndStepLimit) {
  auto dial = place("fixture.dial");
  auto* needle = element_as<NeedleElement>(panel.element(dial, NEEDLE_AT).element);
  NonlinearityPoint* points = needle->calibration;
  const double declared[] = {points[0].value, points[1].value};
  const std::int32_t declared_limit = needle->max_degrees_per_update;
  ASSERT_EQ(needle->calibration_count, 2u);
  // One degree in radians, the unit of needle_angle.
  const double degree = std::numbers::pi / 180.0;
  // The element is looked up again on every call, so each check sees the state after the latest
  // update.
  auto angle = [&] { return panel.element(dial, NEEDLE_AT).needle_angle; };

  // Points at 9 and 3 o'clock for 0 and 100 (through 12): 50 points up.
  panel.set_var(0x275, 0.5);
  // Three updates leave the needle at rest at 0, which is 12 o'clock for the value 50.
  panel.update(3);
  EXPECT_NEAR(angle(), 0.0, 1e-9);

  points[1].value = 50.0;  // 50 now points at 3 o'clock: six degrees a step
  panel.update();
  // Value 50 now maps to +90 degrees. Six degrees per update here and on the next update shows
  // that the declared limit is six.
  EXPECT_NEAR(angle(), 6 * degree, 1e-9);
  panel.update();
  EXPECT_NEAR(angle(), 12 * degree, 1e-9);

  needle->max_degrees_per_update = 0;  // no limit
  panel.update();
  // A limit of 0 removes the cap: the needle jumps from 12 to 90 degrees in one update and stays
  // there.
  EXPECT_NEAR(angle(), 90 * degree, 1e-9);
  panel.update();
  EXPECT_NEAR(angle(), 90 * degree, 1e-9);

  points[0].value = 50.0;  // both points at 50: the first point's angle
  panel.update();
  // When both points hold 50, no interpolation is possible. The needle takes point 0's angle of
  // -90 degrees rather than dividing by zero.
  EXPECT_NEAR(angle(), -90 * degree, 1e-9);

  points[0].value = declared[0];
  points[1].value = declared[1];
  needle->max_degrees_per_update = 3;
  panel.update();
  // The restored table puts the target back at 0. From -90 the needle moves one limited step of 3
  // degrees, to -87.
  EXPECT_NEAR(angle(), -87 * degree, 1e-9);
  needle->max_degrees_per_update = declared_limit;
}

// The tick starts at 0. Set to 65534, it is read as 65534, 65535 and 0 over three updates, then
// advanced to 1. The 0 at the front of the sequence comes from the first update.
TEST_F(FixtureTest, TickAdvancesByOnePerUpdateAndWrapsAfter65535) {
  place("fixture.dial");
  EXPECT_EQ(panel.var(panelhost::TOKEN_TICK), 0.0);
  panel.update();
  EXPECT_EQ(panel.var(panelhost::TOKEN_TICK), 1.0);
  panel.set_var(panelhost::TOKEN_TICK, 65534.0);
  panel.update(3);
  EXPECT_EQ(values_of(0xB01), (std::vector<std::int32_t>{0, 65534, 65535, 0}));
  EXPECT_EQ(panel.var(panelhost::TOKEN_TICK), 1.0);
}

// No gauge is placed: token storage answers any id, and an unset id reads 0.
TEST_F(FixtureTest, UnknownTokensReadZeroAndAnyTokenCanBeSet) {
  EXPECT_EQ(panel.var(0xDEAD), 0.0);
  panel.set_var(0xDEAD, -3.5);
  EXPECT_EQ(panel.var(0xDEAD), -3.5);
}

// The click before any update carries 0, and the click after two updates carries 2. events[1] is
// reported during the first update and carries 1, so events raised inside an update carry that
// update's number.
TEST_F(FixtureTest, KeyEventsCarryTheirUpdateNumber) {
  auto dial = place("fixture.dial");
  ASSERT_TRUE(panel.mouse_down(dial, 15, 12));
  panel.mouse_up();
  panel.update(2);
  ASSERT_TRUE(panel.mouse_down(dial, 15, 12));
  panel.mouse_up();
  const auto& events = panel.key_events();
  ASSERT_GE(events.size(), 2u);
  // 5002 is the click at (15, 12) made relative to the area at (10, 10), giving (5, 2). Every
  // click value in this file matches relative x times 1000 plus relative y.
  EXPECT_EQ(events.front(), (KeyEvent{0xA01, 5002, 0}));
  EXPECT_EQ(events.back(), (KeyEvent{0xA01, 5002, 2}));
  EXPECT_EQ(events[1].update, 1u);
}

TEST_F(FixtureTest, GaugeCallbackActsOnlyOnThePerUpdateService) {
  auto dial = place("fixture.dial");
  panel.set_var(0x50, 1.0);
  std::vector<std::uint32_t> flags_before;
  for (const auto& view : panel.elements(dial)) flags_before.push_back(view.image_flags());
  // Each of these services, including negative ones and INT32_MAX, is combined with each extra
  // value. None of them may emit an event or touch any element's flags.
  for (std::int32_t service : {0, 1, 2, 5, 7, 10, 13, -6, 0x7FFFFFFF}) {
    for (std::uint32_t extra : {0u, 6u, 0xFFFFFFFFu}) panel.call_gauge_callback(dial, service, extra);
  }
  EXPECT_TRUE(panel.key_events().empty());
  for (std::size_t i = 0; i < flags_before.size(); ++i) {
    EXPECT_EQ(panel.element(dial, i).image_flags(), flags_before[i]);
  }
  // Only the per-update service acts: token 0x50 is 1, so the needle is hidden and one 0xC00 event
  // is reported.
  panel.call_gauge_callback(dial, SERVICE_PANEL_UPDATE, 0);
  EXPECT_TRUE(panel.element(dial, NEEDLE_AT).hidden());
  EXPECT_EQ(values_of(0xC00).size(), 1u);
}

TEST_F(FixtureTest, GaugeCallbackShowsAndHidesAlongTheChainOnEachUpdate) {
  auto dial = place("fixture.dial");
  panel.set_var(0x50, 1.0);
  panel.update();
  EXPECT_TRUE(panel.element(dial, NEEDLE_AT).hidden());
  // Hiding sets FLAG_HIDDEN on top of the needle's 0x3 bits. Clearing 0x50 removes only that bit
  // on the next update.
  EXPECT_EQ(panel.element(dial, NEEDLE_AT).image_flags(), 0x3u | FLAG_HIDDEN);
  panel.set_var(0x50, 0.0);
  panel.update();
  EXPECT_EQ(panel.element(dial, NEEDLE_AT).image_flags(), 0x3u);
}

TEST_F(FixtureTest, EveryRoutinePassesTheFirstGaugesRootAndReturnsTheResult) {
  auto dial = place("fixture.dial");
  auto second = place("fixture second");
  Element* first_root = panel.header(dial)->elements[0];
  struct Case {
    Routine routine;
    ElementListService service;
    std::uint32_t argument;
  };
  const Case cases[] = {
      {Routine::QUERY, ElementListService::QUERY, 0},
      {Routine::INSTALL, ElementListService::INSTALL, 0xABCD1234},
      {Routine::INITIALIZE, ElementListService::INITIALIZE, 0},
      {Routine::UPDATE, ElementListService::UPDATE, 0},
      {Routine::GENERATE, ElementListService::GENERATE, 77},
      {Routine::DRAW, ElementListService::PLOT, 0},
      {Routine::KILL, ElementListService::KILL, 0},
  };
  // The result is decremented before every call, running from -42 to -55. Each call must return
  // its own fresh value, so a stale result fails.
  std::int32_t result = -41;
  // The second gauge's routines also go to the first gauge's root, as checked through first_root.
  for (auto gauge : {dial, second}) {
    for (const Case& c : cases) {
      panel.set_element_list_result(--result);
      EXPECT_EQ(panel.call_routine(gauge, c.routine, c.argument), result);
      const auto& call = panel.element_list_calls().back();
      EXPECT_EQ(call.service, c.service);
      EXPECT_EQ(call.root, first_root);
      EXPECT_EQ(call.argument, c.argument);
    }
  }
  // Two gauges times seven routines gives 14, one element-list call per routine call.
  EXPECT_EQ(panel.element_list_calls().size(), 14u);
}

TEST_F(FixtureTest, ModuleStateSurvivesRemovingAndPlacingAgain) {
  auto dial = place("fixture.dial");
  panel.update(3);
  // The hidden string counts updates in module state: after three updates it holds 3.
  EXPECT_EQ(panel.element(dial, HIDDEN_STRING).value, 3.0);
  panel.remove(dial);
  auto again = place("fixture.dial");
  panel.update();
  // Removing the gauge keeps the module's counter, so the next update gives 4.
  EXPECT_EQ(panel.element(again, HIDDEN_STRING).value, 4.0);
}

TEST_F(FixtureTest, ReloadingTheModuleStartsFromItsStateAtLoad) {
  auto dial = place("fixture.dial");
  panel.update(3);
  EXPECT_EQ(panel.element(dial, HIDDEN_STRING).value, 3.0);
  panel.unload_module(module);
  module = panel.load_module(FIXTURE_PANEL_PATH);
  auto again = place("fixture.dial");
  panel.update();
  // Unloading and loading discards the counter, so the first update after reloading gives 1.
  EXPECT_EQ(panel.element(again, HIDDEN_STRING).value, 1.0);
}

TEST_F(FixtureTest, TwoPlacementsShareModuleState) {
  auto a = place("fixture.dial");
  auto b = place("fixture.dial");
  panel.update();
  EXPECT_EQ(panel.element(a, HIDDEN_STRING).value, 1.0);
  // Both placements increment one counter within a single update: a updates first and gets 1, then
  // b gets 2.
  EXPECT_EQ(panel.element(b, HIDDEN_STRING).value, 2.0);
}

TEST_F(FixtureTest, UnknownGaugeNameListsTheModulesGauges) {
  try {
    place("fixture.nope");
    FAIL() << "placing an unknown gauge succeeded";
  } catch (const HostError& error) {
    // The message lists the module's gauges in the module's order.
    EXPECT_STREQ(error.what(),
                 "module 'fixture_panel' has no gauge 'fixture.nope'; its gauges are: 'fixture.dial', "
                 "'fixture second'");
  }
  // A gauge can also be placed by module name. A name that matches no loaded module throws.
  EXPECT_NO_THROW(panel.place("fixture_panel", "fixture second"));
  EXPECT_THROW(panel.place("other_panel", "fixture.dial"), HostError);
}

TEST_F(FixtureTest, TextWrittenPastTheElementsMaximumIsCaught) {
  auto dial = place("fixture.dial");
  panel.set_var(0x30, 3.0);
  panel.update();
  // CARELESS writes as many X's as token 0x30 holds, and three fit.
  EXPECT_EQ(panel.element(dial, CARELESS).text, "XXX");
  EXPECT_FALSE(panel.element(dial, CARELESS).text_overflow);
  panel.set_var(0x30, 5.0);
  panel.update();
  // Five X's exceed the element's room and set text_overflow.
  EXPECT_TRUE(panel.element(dial, CARELESS).text_overflow);
}

// Texts that change, repeat, overflow and repeat the overflow: each reads
// as written (cut at the room), an overflow stays flagged, and every callback
// finds the buffer as an empty text followed by guard bytes.
TEST_F(FixtureTest, EachCallbackFindsTheBufferEmptyWhateverTheLastOneWrote) {
  auto dial = place("fixture.dial");
  auto* string = element_as<StringElement>(panel.element(dial, CARELESS).element);
  struct Step {
    int count;
    const char* text;
    bool overflow;
  };
  const Step steps[] = {{0, "", false},     {3, "XXX", false}, {3, "XXX", false}, {2, "XX", false}, {20, "XXXX", true},
                        {20, "XXXX", true}, {1, "X", true},    {4, "XXXX", true}, {0, "", true}};
  for (const Step& step : steps) {
    panel.set_var(0x30, step.count);
    panel.update();
    const auto& view = panel.element(dial, CARELESS);
    EXPECT_EQ(view.text, step.text) << step.count;
    EXPECT_EQ(view.text_overflow, step.overflow) << step.count;
    const char* buffer = string->text;
    // When update returns, the host has reset the buffer to an empty text followed by 0xA5 guard
    // bytes, whatever the callback wrote.
    EXPECT_EQ(buffer[0], '\0') << step.count;
    // The check covers max_chars guard bytes plus 32 more. ASSERT stops at the first bad byte, so
    // one failure does not flood the output.
    for (std::size_t i = 1; i < string->max_chars + 1 + 32; ++i) {
      ASSERT_EQ(static_cast<unsigned char>(buffer[i]), 0xA5u) << "byte " << i << " after " << step.count;
    }
  }
}

// --- mouse

TEST_F(FixtureTest, ClickCallsTheHandlerOnceWithThePointRelativeToTheArea) {
  auto dial = place("fixture.dial");
  ASSERT_TRUE(panel.mouse_down(dial, 10, 10));
  // Ten updates with the button held add no calls, because this is a plain click area.
  panel.update(10);
  panel.mouse_up();
  ASSERT_TRUE(panel.mouse_down(dial, 29, 29));
  panel.mouse_up();
  // (10, 10) and (29, 29) are the corners of the area, at relative (0, 0) and (19, 19).
  EXPECT_EQ(values_of(0xA01), (std::vector<std::int32_t>{0, 19019}));
  // Just outside the box, and outside every area.
  EXPECT_FALSE(panel.mouse_down(dial, 30, 15));
  EXPECT_FALSE(panel.mouse_down(dial, 9, 15));
  EXPECT_FALSE(panel.mouse_down(dial, 150, 150));
  EXPECT_EQ(values_of(0xA01).size(), 2u);
}

TEST_F(FixtureTest, ChildBoxesAreRelativeToTheirParent) {
  auto dial = place("fixture.dial");
  // Child (5, 5, 10, 10) of the parent at (50, 50): gauge pixels 55..64.
  EXPECT_FALSE(panel.mouse_down(dial, 54, 57));
  // (6, 6) lies inside the child's own box only if that box is measured from the gauge origin, so
  // a miss shows the parent offset is applied.
  EXPECT_FALSE(panel.mouse_down(dial, 6, 6));  // the child's own box taken from the gauge origin
  ASSERT_TRUE(panel.mouse_down(dial, 57, 64));
  panel.mouse_up();
  // (57, 64) is relative (2, 9) within the child at (55, 55).
  EXPECT_EQ(values_of(0xA02), (std::vector<std::int32_t>{2009}));
}

TEST_F(FixtureTest, AChildTakesClicksOnlyWhereItsParentCoversIt) {
  auto dial = place("fixture.dial");
  // Child (25, 0, 20, 10) of the parent (50, 50, 40, 40): gauge pixels 75..94
  // across, of which 90..94 lie outside the parent and take no click.
  ASSERT_TRUE(panel.mouse_down(dial, 89, 55));
  panel.mouse_up();
  EXPECT_FALSE(panel.mouse_down(dial, 90, 55));
  EXPECT_FALSE(panel.mouse_down(dial, 94, 55));
  // (89, 55) is relative (14, 5) within the child at (75, 50). Pixels 90 and 94 fall outside the
  // parent's box.
  EXPECT_EQ(values_of(0xA01), (std::vector<std::int32_t>{14005}));
}

// With an interval of 2, the press calls once and holding calls again after updates 2 and 4.
// Release stops the calls.
TEST_F(FixtureTest, RepeatingAreaCallsAgainWhileTheButtonIsHeld) {
  auto dial = place("fixture.dial");
  panel.set_repeat_interval(2);
  ASSERT_TRUE(panel.mouse_down(dial, 60, 60));
  EXPECT_EQ(values_of(0xA02).size(), 1u);
  panel.update(5);
  EXPECT_EQ(values_of(0xA02).size(), 3u);  // after updates 2 and 4
  panel.mouse_up();
  panel.update(6);
  EXPECT_EQ(values_of(0xA02).size(), 3u);
  // A plain click area does not repeat.
  ASSERT_TRUE(panel.mouse_down(dial, 15, 15));
  // The button is left held, yet the plain area still records only its press.
  panel.update(6);
  EXPECT_EQ(values_of(0xA01).size(), 1u);
}

TEST_F(FixtureTest, DragCallsOnPressAndEveryMoveWhileHeld) {
  auto dial = place("fixture.dial");
  ASSERT_TRUE(panel.mouse_down(dial, 10, 120));
  panel.mouse_move(12, 130);
  panel.mouse_move(40, 90);  // outside the area: still the area's handler, relative to it
  panel.mouse_up();
  panel.mouse_move(10, 140);  // released: nothing
  // Each value matches y minus 100: press 20, moves 30 and -10. The last move is outside the area
  // but still goes to the held area's handler.
  EXPECT_EQ(values_of(0xA03), (std::vector<std::int32_t>{20, 30, -10}));
}

TEST(HostServices, EntryTheHostDoesNotProvideStopsTheHostNamingIt) {
  // In the threadsafe style, gtest runs the statement in a freshly executed child process. The
  // panel is therefore built inside the statement.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // A click at (205, 5) leads the fixture to call service entry 17. The host must stop there with
  // a message naming that entry.
  EXPECT_DEATH(
      {
        panelhost::Panel panel;
        auto id = panel.load_module(FIXTURE_PANEL_PATH);
        auto dial = panel.place(id, "fixture.dial");
        panel.mouse_down(dial, 205, 5);
      },
      "panel service entry 17, which this host does not provide");
}

TEST(HostLoading, ErrorsNameTheModuleAndTheReason) {
  panelhost::Panel panel;
  struct Case {
    std::string path;
    std::string message;
  };
  const Case cases[] = {
      {"/no/such/module.gau", "cannot load module '/no/such/module.gau': no such file"},
      {"/", "cannot load module '/': it is a directory"},
      {PANELHOST_PATH, "cannot load module '" PANELHOST_PATH "': "},
  };
  for (const Case& c : cases) {
    try {
      panel.load_module(c.path);
      ADD_FAILURE() << "loading " << c.path << " succeeded";
    } catch (const HostError& error) {
      // rfind with position 0 tests for a prefix. For the host binary's own path, only the fixed
      // prefix is checked, because the reason that follows comes from the loader.
      EXPECT_EQ(std::string(error.what()).rfind(c.message, 0), 0u) << error.what();
    }
  }
}

}  // namespace
