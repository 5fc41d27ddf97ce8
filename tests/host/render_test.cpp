// Pictures of gauges.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <filesystem>
#include <numbers>

#include "panel_test_support.h"
#include "draw/render.h"

namespace {

// A needle at (100, 100) whose dial runs clockwise from lower left (0) to
// lower right (100), three quarters of a turn.
NeedleElement dial_needle(NonlinearityPoint* points) {
  // Zero-initialised, so every field not set here is zero. The needle keeps the caller's `points`
  // pointer, not a copy, so that array must outlive the needle.
  NeedleElement needle{};
  needle.header.kind = NEEDLE;
  needle.header.position = {100, 100};
  needle.calibration = points;
  needle.calibration_count = 2;
  return needle;
}

// Relative to the centre (100, 100), the points (50, 150) and (150, 150) lie at lower left and
// lower right. Value 50 is halfway, giving angle 0. Values below 0, and NaN, hold at -0.75π.
// Values above 100, and infinity, hold at 0.75π.
TEST(NeedleAngle, InterpolatesClockwiseBetweenCalibrationPointsAndHoldsAtTheEnds) {
  NonlinearityPoint points[] = {{.point = {50, 150}, .value = 0.0}, {.point = {150, 150}, .value = 100.0}};
  NeedleElement needle = dial_needle(points);
  struct Case {
    double value;
    double angle;
  };
  const Case cases[] = {
      {0.0, -0.75 * std::numbers::pi},     {100.0, 0.75 * std::numbers::pi}, {50.0, 0.0},
      {-20.0, -0.75 * std::numbers::pi},   {500.0, 0.75 * std::numbers::pi}, {std::nan(""), -0.75 * std::numbers::pi},
      {INFINITY, 0.75 * std::numbers::pi},
  };
  for (const Case& c : cases) EXPECT_NEAR(panelhost::needle_angle(needle, c.value), c.angle, 1e-9) << c.value;
  // With a single calibration point there is nothing to interpolate between, so the angle is NaN.
  needle.calibration_count = 1;
  EXPECT_TRUE(std::isnan(panelhost::needle_angle(needle, 50.0)));
}

class RenderTest : public paneltest::ModuleTest {
 protected:
  RenderTest() : ModuleTest(FIXTURE_PANEL_PATH) {}
};

TEST_F(RenderTest, WritesAPictureOfTheGaugeAsLastUpdated) {
  auto dial = place("fixture.dial");
  panel.set_var(0x275, 0.5);
  panel.update();
  auto path = std::filesystem::temp_directory_path() / "panelhost_render_test.png";
  // At scale 2 every gauge pixel becomes two, so the width check below doubles the area's reach of
  // 210.
  panelhost::render_gauge_png(panel, dial, path.string(), {.mouse_areas = true, .scale = 2});
  cairo_surface_t* image = cairo_image_surface_create_from_png(path.c_str());
  ASSERT_EQ(cairo_surface_status(image), CAIRO_STATUS_SUCCESS);
  // The rogue area reaches x = 210: the picture covers every mouse area.
  EXPECT_GE(cairo_image_surface_get_width(image), 2 * 210);
  cairo_surface_destroy(image);
  std::filesystem::remove(path);
  // The path's parent is a file, not a folder, so the picture cannot be written and HostError is
  // expected.
  EXPECT_THROW(panelhost::render_gauge_png(panel, dial, "/etc/hostname/x.png"), panelhost::HostError);
}

}  // namespace
