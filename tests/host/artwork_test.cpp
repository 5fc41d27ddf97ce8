// Drawing gauges with their artwork.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "draw/artwork.h"
#include "artwork_fixture.h"
#include "panel_test_support.h"

namespace {

using arttest::pixel;
using Surface = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;

constexpr double PI = std::numbers::pi;
constexpr double DEGREE = PI / 180.0;
// Whatever was on the surface before the gauge was drawn.
constexpr std::uint32_t UNTOUCHED = 0x123456;

// The fixture needle turns about (60, 50); value 0 points at (30, 60), value
// 100 at (90, 60), clockwise through the top: 216.87 degrees.
constexpr int PIVOT_X = 60;
constexpr int PIVOT_Y = 50;
const double ANGLE_AT_0 = std::atan2(-30.0, -10.0);
const double ANGLE_AT_100 = std::atan2(30.0, -10.0);
const double SWEEP = ANGLE_AT_100 - ANGLE_AT_0;

bool close_to(std::uint32_t a, std::uint32_t b, int tolerance = 30) {
  int total = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    total += std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF));
  }
  return total <= tolerance;
}

// A surface's pixels, row by row.
std::string bytes_of(cairo_surface_t* surface) {
  cairo_surface_flush(surface);
  const auto* data = reinterpret_cast<const char*>(cairo_image_surface_get_data(surface));
  return {data, static_cast<std::size_t>(cairo_image_surface_get_stride(surface)) *
                    static_cast<std::size_t>(cairo_image_surface_get_height(surface))};
}

class ArtworkTest : public paneltest::ModuleTest {
 protected:
  ArtworkTest() : ModuleTest(FIXTURE_ART_PATH), artwork(arttest::fixture_bitmaps()) {}

  Surface draw(panelhost::GaugeId gauge, double scale_x = 1.0, double scale_y = 1.0) {
    Surface surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(std::ceil(120 * scale_x)),
                                               static_cast<int>(std::ceil(100 * scale_y))),
                    cairo_surface_destroy);
    cairo_t* cr = cairo_create(surface.get());
    cairo_set_source_rgb(cr, 0x12 / 255.0, 0x34 / 255.0, 0x56 / 255.0);
    cairo_paint(cr);
    panelhost::draw_gauge(cr, panel, gauge, artwork, scale_x, scale_y);
    cairo_destroy(cr);
    return surface;
  }

  // A point at `radius` from the pivot in the direction of `angle`
  // (clockwise from straight up).
  static std::pair<int, int> along(double angle, double radius) {
    return {static_cast<int>(std::lround(PIVOT_X + radius * std::sin(angle))),
            static_cast<int>(std::lround(PIVOT_Y - radius * std::cos(angle)))};
  }

  double needle_angle(panelhost::GaugeId gauge) const { return panel.element(gauge, 2).needle_angle; }

  panelhost::Artwork artwork;
};

TEST_F(ArtworkTest, NeedleTipLandsWhereTheCalibrationPutsTheValue) {
  struct Case {
    double value;
    double angle;
  };
  const Case cases[] = {
      {0.0, ANGLE_AT_0},
      {100.0, ANGLE_AT_100},
      {50.0, 0.0},  // half way round: straight up
      {25.0, ANGLE_AT_0 + SWEEP / 4},
      {150.0, ANGLE_AT_100 + SWEEP / 2},  // past the table: extrapolated
  };
  for (const Case& c : cases) {
    auto gauge = place("art.dial");  // a fresh needle takes its first value at once
    panel.set_var(0x201, c.value);
    panel.update();
    EXPECT_NEAR(needle_angle(gauge), c.angle, 1e-9) << c.value;
    Surface surface = draw(gauge);
    for (double radius : {12.0, 25.0, 35.0}) {
      auto [x, y] = along(c.angle, radius);
      EXPECT_EQ(pixel(surface.get(), x, y), arttest::NEEDLE_WHITE) << c.value << " at radius " << radius;
      auto [bx, by] = along(c.angle + PI, radius);
      EXPECT_NE(pixel(surface.get(), bx, by), arttest::NEEDLE_WHITE) << c.value << " behind the pivot";
    }
    panel.remove(gauge);
  }
  // The calibration pixels themselves lie on the needle.
  auto gauge = place("art.dial");
  panel.set_var(0x201, 100.0);
  panel.update();
  EXPECT_EQ(pixel(draw(gauge).get(), 90, 60), arttest::NEEDLE_WHITE);
}

TEST_F(ArtworkTest, NeedleTurnsAtMostMaxDegreesPerUpdateTheWayTheScaleRuns) {
  auto gauge = place("art.dial");
  panel.set_var(0x201, 0.0);
  panel.update();
  ASSERT_NEAR(needle_angle(gauge), ANGLE_AT_0, 1e-9);

  panel.set_var(0x201, 100.0);
  panel.update();
  EXPECT_NEAR(needle_angle(gauge), ANGLE_AT_0 + 6 * DEGREE, 1e-9);
  {
    // The picture shows the turned needle, not the value's angle.
    Surface surface = draw(gauge);
    auto [x, y] = along(ANGLE_AT_0 + 6 * DEGREE, 35);
    EXPECT_EQ(pixel(surface.get(), x, y), arttest::NEEDLE_WHITE);
    auto [tx, ty] = along(ANGLE_AT_100, 35);
    EXPECT_NE(pixel(surface.get(), tx, ty), arttest::NEEDLE_WHITE);
  }
  // Up through the top of the dial, never more than 6 degrees at a time.
  int updates = 1;
  double before = needle_angle(gauge);
  while (std::fabs(needle_angle(gauge) - ANGLE_AT_100) > 1e-9 && updates < 100) {
    panel.update();
    ++updates;
    double turned = needle_angle(gauge) - before;
    EXPECT_GT(turned, 0.0);
    EXPECT_LE(turned, 6 * DEGREE + 1e-9);
    before = needle_angle(gauge);
  }
  EXPECT_EQ(updates, static_cast<int>(std::ceil(SWEEP / (6 * DEGREE))));

  // Back down the same way: after half the sweep it stands near the top, not
  // at the bottom of the dial.
  panel.set_var(0x201, 0.0);
  panel.update(18);
  EXPECT_NEAR(needle_angle(gauge), ANGLE_AT_100 - 18 * 6 * DEGREE, 1e-9);
  EXPECT_LT(std::fabs(needle_angle(gauge)), 2 * DEGREE);
}

TEST_F(ArtworkTest, HiddenElementLeavesItsPixelsAlone) {
  auto gauge = place("art.dial");
  panel.update();
  EXPECT_EQ(pixel(draw(gauge).get(), 9, 44), arttest::BACKGROUND);
  panel.set_var(0x601, 1.0);
  panel.update();
  EXPECT_EQ(pixel(draw(gauge).get(), 9, 44), arttest::LAMP_WHITE);
  panel.set_var(0x601, 0.0);
  panel.update();
  EXPECT_EQ(pixel(draw(gauge).get(), 9, 44), arttest::BACKGROUND);
}

TEST_F(ArtworkTest, IconShowsTheImageItsCallbackChooses) {
  auto gauge = place("art.dial");
  struct Case {
    double value;
    std::uint32_t colour;
  };
  const Case cases[] = {
      {0.0, arttest::ICON_COLOURS[0]}, {1.0, arttest::ICON_COLOURS[1]},
      {2.0, arttest::ICON_COLOURS[2]}, {2.9, arttest::ICON_COLOURS[2]},  // as a whole number
      {3.0, arttest::BACKGROUND},  // past the image count, though bitmap 0x303 exists
      {-1.0, arttest::BACKGROUND},     {std::nan(""), arttest::BACKGROUND},
  };
  for (const Case& c : cases) {
    panel.set_var(0x301, c.value);
    panel.update();
    Surface surface = draw(gauge);
    EXPECT_EQ(pixel(surface.get(), 5, 5), c.colour) << c.value;
    EXPECT_EQ(pixel(surface.get(), 14, 14), c.colour) << c.value;
  }
}

TEST_F(ArtworkTest, MovingImageTravelsLinearlyAndStaysInsideItsWindow) {
  using namespace arttest;
  auto gauge = place("art.dial");
  struct Case {
    double value;
    int top;  // image top edge; travel runs from the window's top to its bottom less the image
  };
  const Case cases[] = {
      {0.0, WINDOW_Y},        {50.0, WINDOW_Y + 15}, {20.0, WINDOW_Y + 6},
      {100.0, WINDOW_Y + 30}, {-50.0, WINDOW_Y},  // held at the ends of the range
      {250.0, WINDOW_Y + 30},
  };
  for (const Case& c : cases) {
    panel.set_var(0x401, c.value);
    panel.update();
    Surface surface = draw(gauge);
    int top = -1;
    for (int y = 0; y < 100 && top < 0; ++y) {
      if (pixel(surface.get(), 105, y) == MOVING_MAGENTA) top = y;
    }
    EXPECT_EQ(top, c.top) << c.value;
    for (int y = 0; y < 100; ++y) {
      for (int x = 0; x < 120; ++x) {
        bool image = pixel(surface.get(), x, y) == MOVING_MAGENTA;
        bool inside_image = x >= WINDOW_X && x < WINDOW_X + 10 && y >= c.top && y < c.top + MOVING_H;
        bool open_window = y >= WINDOW_Y && y < WINDOW_Y + WINDOW_OPEN_H;
        ASSERT_EQ(image, inside_image && open_window) << "value " << c.value << " at " << x << ", " << y;
      }
    }
  }
}

TEST_F(ArtworkTest, PureBlackPixelsAreTransparent) {
  auto gauge = place("art.dial");
  panel.set_var(0x201, 50.0);  // needle straight up
  panel.update();
  Surface surface = draw(gauge);
  // The hole in the background shows what was there before.
  for (int y = arttest::HOLE_Y; y < arttest::HOLE_Y + 10; ++y)
    for (int x = arttest::HOLE_X; x < arttest::HOLE_X + 10; ++x) ASSERT_EQ(pixel(surface.get(), x, y), UNTOUCHED);
  // The needle bitmap's black surround does not cover the background.
  EXPECT_EQ(pixel(surface.get(), PIVOT_X + 12, PIVOT_Y - 20), arttest::BACKGROUND);
  EXPECT_EQ(pixel(surface.get(), PIVOT_X - 12, PIVOT_Y - 30), arttest::BACKGROUND);
  // The moving image's window is not drawn: no near-black over the background.
  EXPECT_EQ(pixel(surface.get(), 111, 30), arttest::BACKGROUND);
}

TEST_F(ArtworkTest, StringTextStandsInItsColoursInsideItsBox) {
  auto gauge = place("art.dial");
  panel.set_var(0x501, 123.0);
  panel.set_var(0x502, 1.0);
  panel.update();
  ASSERT_EQ(panel.element(gauge, 5).text, "123");
  ASSERT_EQ(panel.element(gauge, 6).text, "ALT");
  Surface surface = draw(gauge);
  struct Box {
    int x, y, w, h;
    std::uint32_t text;
  };
  const Box boxes[] = {{0, 80, 50, 20, arttest::READOUT_TEXT}, {75, 75, 40, 20, arttest::MODE_TEXT}};
  for (const Box& box : boxes) {
    int inside = 0, top = 100, bottom = -1;
    for (int y = 0; y < 100; ++y) {
      for (int x = 0; x < 120; ++x) {
        if (!close_to(pixel(surface.get(), x, y), box.text)) continue;
        bool in_box = x >= box.x && x < box.x + box.w && y >= box.y && y < box.y + box.h;
        ASSERT_TRUE(in_box) << "text colour outside its box at " << x << ", " << y;
        ++inside;
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
    }
    EXPECT_GT(inside, 20);
    // Fitted to the box height, and vertically centred.
    EXPECT_GE(bottom - top + 1, box.h / 2);
    EXPECT_NEAR((top + bottom) / 2.0, box.y + box.h / 2.0, 2.0);
  }
  // The readout's background fills its box; the mode string's black one is
  // transparent.
  EXPECT_EQ(pixel(surface.get(), 1, 81), arttest::READOUT_BOX);
  EXPECT_EQ(pixel(surface.get(), 76, 76), arttest::BACKGROUND);

  // No text: nothing drawn at all.
  panel.set_var(0x502, 0.0);
  panel.update();
  Surface empty = draw(gauge);
  for (int y = 75; y < 95; ++y)
    for (int x = 75; x < 115; ++x) ASSERT_EQ(pixel(empty.get(), x, y), arttest::BACKGROUND) << x << ", " << y;
}

TEST_F(ArtworkTest, ScaleStretchesTheGaugeOnEachAxis) {
  auto gauge = place("art.dial");
  panel.set_var(0x301, 1.0);
  panel.update();
  Surface surface = draw(gauge, 2.0, 0.5);
  // The icon's 10 x 10 pixels at (5, 5) cover (10..29, 2.5..7.5).
  EXPECT_EQ(pixel(surface.get(), 20, 5), arttest::ICON_COLOURS[1]);
  EXPECT_EQ(pixel(surface.get(), 20, 9), arttest::BACKGROUND);
  EXPECT_EQ(pixel(surface.get(), 35, 5), arttest::BACKGROUND);
}

// Scaled frames come from copies made once per scale: a second frame makes
// no new copy and draws the same pixels, and whole-pixel placement leaves
// each image within half an output pixel of where the scale puts it.
TEST_F(ArtworkTest, ScaledFramesReuseTheirCopiesAndDrawTheSamePixels) {
  auto gauge = place("art.dial");
  panel.set_var(0x301, 1.0);
  panel.set_var(0x201, 40.0);
  panel.update();
  Surface first = draw(gauge, 0.5, 0.5);
  const std::size_t copies = artwork.scaled_count();
  EXPECT_GT(copies, 0u);
  Surface second = draw(gauge, 0.5, 0.5);
  EXPECT_EQ(artwork.scaled_count(), copies);
  for (int y = 0; y < 50; ++y)
    for (int x = 0; x < 60; ++x) ASSERT_EQ(pixel(first.get(), x, y), pixel(second.get(), x, y)) << x << ", " << y;
  // The icon's 10 x 10 pixels at (5, 5) cover output pixels 2.5..7.5: laid
  // from 3, its middle stays its own colour and 9 lies outside.
  EXPECT_EQ(pixel(first.get(), 5, 5), arttest::ICON_COLOURS[1]);
  EXPECT_EQ(pixel(first.get(), 9, 5), arttest::BACKGROUND);
  // Another scale makes its own copies.
  draw(gauge, 0.25, 0.25);
  EXPECT_GT(artwork.scaled_count(), copies);
}

// Threads drawing with one artwork at once make its copies side by side:
// each copy asked for on eight threads at once is made once, all of them
// get that one, and an image kept and a copy of it agree with those made
// alone.
TEST_F(ArtworkTest, CopiesAskedForOnManyThreadsAtOnceAreMadeOnce) {
  const panelhost::Artwork alone(arttest::fixture_bitmaps());
  const std::uint32_t ids[] = {0x100, 0x200, 0x600};
  constexpr int THREADS = 8;
  std::vector<std::vector<cairo_surface_t*>> got(THREADS);
  std::vector<std::thread> threads;
  for (int t = 0; t < THREADS; ++t) {
    threads.emplace_back([&, t] {
      for (const std::uint32_t id : ids) {
        got[static_cast<std::size_t>(t)].push_back(artwork.scaled_image(id, 0.5, 0.5));
        got[static_cast<std::size_t>(t)].push_back(artwork.image(id));
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(artwork.scaled_count(), std::size(ids));
  for (int t = 1; t < THREADS; ++t) EXPECT_EQ(got[static_cast<std::size_t>(t)], got[0]) << "thread " << t;
  for (std::size_t i = 0; i < std::size(ids); ++i) {
    ASSERT_NE(got[0][2 * i], nullptr);
    EXPECT_EQ(bytes_of(got[0][2 * i]), bytes_of(alone.scaled_image(ids[i], 0.5, 0.5))) << ids[i];
    EXPECT_EQ(bytes_of(got[0][2 * i + 1]), bytes_of(alone.image(ids[i]))) << ids[i];
  }
}

// A copy larger than any screen is not made: such a scale is drawn through
// the context as before.
TEST_F(ArtworkTest, HugeScalesAreDrawnWithoutACopy) {
  EXPECT_EQ(artwork.scaled_image(0x600, 1000.0, 1000.0), nullptr);  // 10 x 10 -> 10000 x 10000
  EXPECT_NE(artwork.scaled_image(0x600, 3.0, 3.0), nullptr);
  auto gauge = place("art.dial");
  panel.update();
  // At 50 times the 120 x 100 background would be 6000 x 5000: its corner
  // still shows, drawn through the context's scale.
  Surface surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, 60, 60), cairo_surface_destroy);
  cairo_t* cr = cairo_create(surface.get());
  panelhost::draw_gauge(cr, panel, gauge, artwork, 50.0, 50.0);
  cairo_destroy(cr);
  EXPECT_EQ(pixel(surface.get(), 40, 40), arttest::BACKGROUND);
}

TEST_F(ArtworkTest, GaugeSizeIsItsBackgroundBitmapsSize) {
  auto dial = place("art.dial");
  auto small = place("art.small");
  EXPECT_EQ(panelhost::gauge_pixel_size(panel, dial, artwork), std::make_pair(120, 100));
  EXPECT_EQ(panelhost::gauge_pixel_size(panel, small, artwork), std::make_pair(40, 20));
  panelhost::Artwork bare{panelhost::BitmapSet{}};
  EXPECT_THROW(panelhost::gauge_pixel_size(panel, dial, bare), panelhost::HostError);
}

}  // namespace

namespace {

// The panel fixture's dial has a string with a 0 x 0 box that always has
// text, and bitmaps the artwork below lacks: none of it shows.
class ZeroBoxTest : public paneltest::ModuleTest {
 protected:
  ZeroBoxTest() : ModuleTest(FIXTURE_PANEL_PATH) {}
};

TEST_F(ZeroBoxTest, ZeroBoxStringsAndMissingBitmapsDrawNothing) {
  panelhost::BitmapSet bitmaps;
  bitmaps.add(0x100, arttest::filled(250, 200, arttest::BACKGROUND));
  panelhost::Artwork artwork(std::move(bitmaps));
  auto gauge = place("fixture.dial");
  panel.set_var(0x275, 0.5);
  panel.set_var(0x60, 1.0);
  panel.update();
  ASSERT_EQ(panel.element(gauge, 2).text, "  1");  // the 0 x 0 string
  Surface surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, 250, 200), cairo_surface_destroy);
  cairo_t* cr = cairo_create(surface.get());
  panelhost::draw_gauge(cr, panel, gauge, artwork);
  cairo_destroy(cr);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 250; ++x) ASSERT_EQ(pixel(surface.get(), x, y), arttest::BACKGROUND) << x << ", " << y;
}

}  // namespace
