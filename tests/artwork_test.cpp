// The modules' artwork as the build leaves it: every bitmap an element draws
// exists with its size, transparent and near-black fills are where the
// gauges need them, the dial faces are graduated where the needles point,
// the Windows modules carry the same pictures in 8 bits and the host draws
// them exactly as stored, and the default panel places
// every gauge.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <cairo.h>

#include <cstring>
#include <memory>

#include "draw/artwork.h"
#include "draw/bitmaps.h"
#include "draw/resource_script.h"
#include "host/windows_modules.h"
#include "runtime/panel.h"

namespace {

using panelhost::Bitmap;
using panelhost::BitmapSet;

struct Size {
  int w, h;
};

// Bitmap sizes, per module, as the gauges are drawn. Ids marked "ours" are
// pictures whose size the gauge leaves to the artwork (icons laid over the
// whole background at 0, 0), drawn the size of that background.
const std::map<std::uint32_t, Size> ENGINE_SIZES = {
    {0x1000, {158, 283}}, {0x2000, {114, 97}},  {0x2001, {114, 97}},  {0x2002, {114, 97}},  {0x2003, {114, 97}},
    {0x2100, {50, 50}},   {0x2101, {50, 50}},   {0x2500, {319, 193}}, {0x2600, {105, 95}},  {0x2601, {105, 95}},
    {0x2602, {105, 95}},  {0x2603, {105, 95}},  {0x2604, {105, 95}},  {0x2605, {105, 95}},  {0x2700, {49, 49}},
    {0x2701, {49, 49}},   {0x2702, {49, 49}},   {0x2810, {37, 80}},   {0x2811, {37, 80}},   {0x2820, {71, 33}},
    {0x2830, {71, 16}},   {0x2840, {71, 16}},   {0x2900, {400, 400}}, {0x2910, {357, 362}}, {0x2920, {84, 45}},
    {0x2930, {150, 45}},  {0x2940, {150, 50}},  {0x3000, {400, 400}}, {0x3010, {357, 362}}, {0x3020, {84, 45}},
    {0x3030, {150, 45}},  {0x3040, {150, 50}},  {0x3100, {400, 400}}, {0x3110, {357, 362}}, {0x3120, {84, 45}},
    {0x3220, {84, 45}},   {0x4450, {400, 400}}, {0x4500, {66, 55}},   {0x4510, {66, 55}},   {0x4520, {66, 55}},
    {0x4501, {66, 300}},  {0x4511, {66, 300}},  {0x4521, {66, 300}},  {0x4530, {34, 55}},   {0x4531, {35, 250}},
    {0x4600, {49, 55}},   {0x4610, {49, 55}},   {0x4620, {49, 55}},   {0x4601, {49, 300}},  {0x4611, {49, 300}},
    {0x4621, {49, 300}},  {0x4630, {34, 55}},   {0x4631, {35, 250}},  {0x4750, {41, 65}},   {0x4760, {41, 65}},
    {0x4770, {41, 65}},   {0x4751, {41, 300}},  {0x4761, {41, 300}},  {0x4771, {41, 300}},  {0x4780, {34, 55}},
    {0x4781, {35, 210}},  {0x4800, {41, 65}},   {0x4810, {41, 65}},   {0x4820, {41, 65}},   {0x4801, {41, 300}},
    {0x4811, {41, 300}},  {0x4821, {41, 300}},  {0x4830, {34, 55}},   {0x4831, {35, 210}},  {0x4880, {23, 51}},
    {0x4881, {80, 200}},  {0x4870, {80, 67}},   {0x4871, {80, 200}},  {0x4860, {80, 50}},   {0x4861, {80, 200}},
    {0x4890, {60, 91}},   {0x4891, {60, 210}},  {0x4900, {60, 57}},   {0x4901, {60, 57}},
};

const std::map<std::uint32_t, Size> AUTOPILOT_SIZES = {
    {0x2800, {378, 172}},
    {0x1010, {45, 27}},
    {0x1011, {45, 27}},
    {0x1310, {45, 27}},
    {0x1311, {45, 27}},
    {0x1110, {73, 27}},
    {0x1111, {73, 27}},
    {0x1510, {45, 27}},
    {0x1511, {45, 27}},
    {0x1610, {45, 27}},
    {0x1611, {45, 27}},
    {0x1910, {73, 27}},
    {0x1911, {73, 27}},
    {0x1912, {73, 27}},
    {0x1913, {73, 27}},
    {0x1210, {45, 27}},
    {0x1211, {45, 27}},
    {0x1410, {45, 27}},
    {0x1411, {45, 27}},
    {0x1710, {45, 27}},
    {0x1711, {45, 27}},
    {0x1810, {73, 27}},
    {0x1811, {73, 27}},
    {0x1840, {45, 27}},
    {0x1841, {45, 27}},
    {0x1870, {45, 27}},
    {0x1871, {45, 27}},
    {0x2900, {380, 150}},
    {0x2910, {380, 150}},
    {0x2400, {44, 127}},
    {0x2410, {44, 127}} /* ours */,
    {0x2411, {44, 127}} /* ours */,
    {0x2500, {63, 62}},
    {0x2600, {63, 62}},
    {0x2700, {63, 62}},
    {0x2610, {63, 62}},
    {0x2611, {63, 62}},
    {0x2612, {63, 62}},
    {0x2613, {63, 62}},
    {0x2614, {63, 62}},
    {0x2615, {63, 62}} /* 0x261x ours */,
    {0x2710, {63, 62}},
    {0x2711, {63, 62}},
    {0x2712, {63, 62}},
    {0x2713, {63, 62}},
    {0x2714, {63, 62}},
    {0x2715, {63, 62}} /* 0x271x ours */,
};

// Images that the gauges declare but for which the engine module carries no
// bitmap: the out state (image 1) of the three brake lights, and the brake
// switch's third image, which its callback never selects.
const std::set<std::uint32_t> ENGINE_WITHOUT_BITMAP = {0x2821, 0x2831, 0x2841, 0x2812};

// Every bitmap number the gauges' elements draw from.
std::set<std::uint32_t> referenced(const panelhost::ModuleInfo& module) {
  // Walks every element of every gauge in the module, nested ones included; element_tree also
  // yields each element's depth, which is not needed here. The set merges ids that several
  // elements share, so each id is checked once.
  std::set<std::uint32_t> ids;
  for (GaugeHeader* gauge : module.gauges) {
    for (auto [element, depth] : panelhost::element_tree(gauge)) {
      switch (element->kind) {
        case STATIC_IMAGE:
        case NEEDLE:
          ids.insert(element->bitmap_id);
          break;
        // An icon draws image_count consecutive bitmaps starting at its own id; for example, an
        // icon at 0x2600 with six images draws 0x2600 through 0x2605.
        case ICON:
          for (std::uint32_t i = 0; i < element_as<IconElement>(element)->image_count; ++i)
            ids.insert(element->bitmap_id + i);
          break;
        // A moving image draws from two consecutive bitmaps, its own id and the next one. A string
        // element draws no bitmap, so it adds nothing.
        case MOVING_IMAGE:
          ids.insert(element->bitmap_id);
          ids.insert(element->bitmap_id + 1);
          break;
        case STRING:
          break;
      }
    }
  }
  return ids;
}

// Formats an id for failure messages in lowercase hex with a 0x prefix; for example, 10768 becomes
// "0x2a10".
std::string hex(std::uint32_t id) {
  std::ostringstream out;
  out << "0x" << std::hex << id;
  return out.str();
}

// One parameter row per module. It holds pointers to the namespace-scope tables above, so those
// tables outlive every test that uses them.
struct ModuleCase {
  const char* path;
  const std::map<std::uint32_t, Size>* sizes;
  const std::set<std::uint32_t>* without_bitmap;
};

// An empty exclusion set, for a module where every image the gauges declare must have its bitmap.
const std::set<std::uint32_t> NONE;

// Each test gets a fresh Panel, so modules loaded by one parameter never leak into the other.
class ModuleArtwork : public ::testing::TestWithParam<ModuleCase> {
 protected:
  panelhost::Panel panel;
};

// Checks both directions: every referenced id has a bitmap of the listed size at 8 bits, no bitmap
// exists beyond those, and no size in the table is left over without an element that draws it.
TEST_P(ModuleArtwork, EveryDrawnBitmapExistsWithItsSize) {
  const ModuleCase& c = GetParam();
  const auto module = panel.load_module(c.path);
  const BitmapSet bitmaps = panelhost::find_module_bitmaps(c.path);
  std::set<std::uint32_t> expected_present;
  for (std::uint32_t id : referenced(panel.module(module))) {
    // An excluded id must have no bitmap. It is also kept out of expected_present, so its
    // appearance in ids() would fail the set comparison below as well.
    if (c.without_bitmap->contains(id)) {
      EXPECT_EQ(bitmaps.find(id), nullptr) << hex(id) << " should have no bitmap: the module carries one per light";
      continue;
    }
    expected_present.insert(id);
    const Bitmap* bitmap = bitmaps.find(id);
    // ASSERT rather than EXPECT, because the lines after it dereference bitmap.
    ASSERT_NE(bitmap, nullptr) << "no bitmap " << hex(id);
    // Without this check, at() would throw for an id that is drawn but has no size in the table.
    ASSERT_TRUE(c.sizes->contains(id)) << hex(id) << " is drawn but has no size in the table";
    EXPECT_EQ(bitmap->width, c.sizes->at(id).w) << hex(id);
    EXPECT_EQ(bitmap->height, c.sizes->at(id).h) << hex(id);
    EXPECT_EQ(bitmap->bit_depth, 8) << hex(id);
  }
  // Nothing extra: the script lists exactly what the gauges draw.
  const auto ids = bitmaps.ids();
  // Comparing as sets makes the order of ids() irrelevant.
  EXPECT_EQ(std::set<std::uint32_t>(ids.begin(), ids.end()), expected_present);
  // The reverse check: a stale entry left in the size table fails here, even though the forward
  // loop would never look it up.
  for (const auto& [id, size] : *c.sizes)
    EXPECT_TRUE(expected_present.contains(id)) << hex(id) << " is drawn by no element";
}

// The engine module runs with its four excluded images. The autopilot module runs with none, so
// every image it declares must have its bitmap.
INSTANTIATE_TEST_SUITE_P(Modules, ModuleArtwork,
                         ::testing::Values(ModuleCase{ENGINE_PANEL_PATH, &ENGINE_SIZES, &ENGINE_WITHOUT_BITMAP},
                                           ModuleCase{AUTOPILOT_PANEL_PATH, &AUTOPILOT_SIZES, &NONE}));

// The Windows modules carry, as 8-bit resources, exactly the pictures the
// native build drew; and what the host draws of each at its own size is
// exactly the stored pixels, pure black left transparent.
TEST(ModuleBitmaps, WindowsModulesCarryTheDrawnPicturesAndTheHostDrawsThemExactly) {
  // Its red, green and blue bytes, 0x12, 0x34 and 0x56, are exactly the colour painted at the
  // paint call below. A pixel that stays this value is one the host left transparent.
  constexpr std::uint32_t UNDER = 0x123456;  // what lay on the surface before
  SKIP_UNLESS_BUILT(hosttest::ENGINE_GAU, hosttest::AUTOPILOT_GAU);
  // Each native module path is paired with its Windows module file, so the two builds' bitmaps can
  // be compared id by id.
  const std::pair<const char*, std::string> modules[] = {{ENGINE_PANEL_PATH, hosttest::ENGINE_GAU},
                                                         {AUTOPILOT_PANEL_PATH, hosttest::AUTOPILOT_GAU}};
  for (const auto& [native, gau] : modules) {
    SCOPED_TRACE(gau);
    const BitmapSet drawn = panelhost::find_module_bitmaps(native);
    const panelhost::Artwork artwork(panelhost::load_bitmaps_from_gau(gau));
    // The id containers are compared directly with ==, so both builds must list the same ids.
    ASSERT_EQ(artwork.bitmaps().ids(), drawn.ids());
    // Counts the bitmaps stored run-length encoded. Each module needs at least one, which is
    // checked after the loop.
    int run_length = 0;
    for (std::uint32_t id : drawn.ids()) {
      const Bitmap& stored = *artwork.bitmaps().find(id);
      EXPECT_EQ(stored.bit_depth, 8) << hex(id);
      // Byte-identical pixels with the native build, before any drawing is checked.
      ASSERT_EQ(stored.pixels, drawn.find(id)->pixels) << hex(id);
      run_length += stored.run_length ? 1 : 0;

      // The unique_ptr destroys the surface even when an ASSERT returns early from the loop.
      std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface(
          cairo_image_surface_create(CAIRO_FORMAT_RGB24, stored.width, stored.height), cairo_surface_destroy);
      cairo_t* cr = cairo_create(surface.get());
      // Fills the whole surface with UNDER first, so that any pixel paint_bitmap skips keeps this
      // colour.
      cairo_set_source_rgb(cr, 0x12 / 255.0, 0x34 / 255.0, 0x56 / 255.0);
      cairo_paint(cr);
      panelhost::paint_bitmap(cr, artwork, id, 0, 0);
      cairo_destroy(cr);
      // The surface must be flushed before its memory is read directly.
      cairo_surface_flush(surface.get());
      const unsigned char* data = cairo_image_surface_get_data(surface.get());
      const int stride = cairo_image_surface_get_stride(surface.get());
      int wrong = 0;
      for (int y = 0; y < stored.height; ++y) {
        for (int x = 0; x < stored.width; ++x) {
          std::uint32_t shown;
          // An RGB24 pixel is a 32-bit word. Rows may be padded, so the row offset uses the stride
          // rather than width times 4. The ptrdiff_t casts keep y * stride from overflowing int,
          // and memcpy avoids an unaligned or type-punned read.
          std::memcpy(&shown, data + static_cast<std::ptrdiff_t>(y) * stride + static_cast<std::ptrdiff_t>(x) * 4, 4);
          const std::uint32_t want = stored.at(x, y) == panelhost::TRANSPARENT_BLACK ? UNDER : stored.at(x, y);
          // The top byte of an RGB24 pixel is unused, so it is masked off. Mismatches are counted
          // rather than asserted per pixel, so a bad bitmap yields one message instead of
          // thousands.
          wrong += (shown & 0xFFFFFF) != want ? 1 : 0;
        }
      }
      EXPECT_EQ(wrong, 0) << hex(id) << ": pixels drawn otherwise than stored";
    }
    // The large flat pictures are stored run-length encoded.
    EXPECT_GT(run_length, 0);
  }
}

// A module's bitmaps are decoded when first asked for, from whichever thread
// draws (a snapshot's own, the live server's): threads asking at once all get
// the one decoding, with the pixels of the file itself.
TEST(ModuleBitmaps, DecodedOnceWhenThreadsAskAtOnce) {
  // size() is read before any find. It must agree with the width and height of the bitmap that is
  // later decoded.
  const BitmapSet bitmaps = panelhost::find_module_bitmaps(AUTOPILOT_PANEL_PATH);
  const auto ids = bitmaps.ids();
  ASSERT_FALSE(ids.empty());
  const auto size = bitmaps.size(ids.front());
  ASSERT_TRUE(size.has_value());
  // Four threads each look up every id at the same moment, racing on the first decoding.
  constexpr int THREADS = 4;
  std::vector<std::vector<const Bitmap*>> seen(THREADS);
  std::vector<std::thread> threads;
  for (int t = 0; t < THREADS; ++t) {
    // t is captured by value because the loop variable changes. Each thread pushes only into its
    // own seen[t], so the test itself needs no lock.
    threads.emplace_back([&, t] {
      for (std::uint32_t id : ids) seen[t].push_back(bitmaps.find(id));
    });
  }
  for (std::thread& thread : threads) thread.join();
  // Equal pointer vectors mean every thread got the very same Bitmap objects, so the bitmaps were
  // decoded only once.
  for (int t = 1; t < THREADS; ++t) EXPECT_EQ(seen[t], seen[0]);
  const Bitmap& first = *seen[0].front();
  EXPECT_EQ(std::make_pair(first.width, first.height), *size);
  // Each against its file decoded directly.
  const std::filesystem::path script = std::filesystem::path(AUTOPILOT_PANEL_PATH).replace_extension(".rc");
  std::ifstream text(script);
  const std::string listing((std::istreambuf_iterator<char>(text)), std::istreambuf_iterator<char>());
  // Returns the (id, file name) pairs the script lists. Their count must match the id count,
  // because the loop below indexes seen[0] in step with them.
  const auto files = panelhost::parse_resource_script(listing, script.string());
  ASSERT_EQ(files.size(), ids.size());
  std::size_t i = 0;
  // This relies on the script's entries coming in the same order as ids(); i walks seen[0] in
  // parallel.
  for (const auto& [id, name] : files) {
    std::ifstream in(script.parent_path() / name, std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string error;
    // decode_bmp_file yields an empty result on failure and fills error, which is printed in the
    // assertion.
    const auto direct = panelhost::decode_bmp_file(bytes, error);
    ASSERT_TRUE(direct) << name << ": " << error;
    EXPECT_EQ(direct->pixels, seen[0][i++]->pixels) << name;
  }
}

// Pure black counts as transparent, so a surface meant to look black but stay opaque must hold the
// nearest non-zero colour, 0x010101.
constexpr std::uint32_t CLEAR = 0x000000;
constexpr std::uint32_t DRAWN_NEAR_BLACK = 0x010101;

TEST(EngineArtwork, QuadrantBackgroundIsWhollyTransparent) {
  const BitmapSet bitmaps = panelhost::find_module_bitmaps(ENGINE_PANEL_PATH);
  const Bitmap* quadrant = bitmaps.find(0x4450);
  ASSERT_NE(quadrant, nullptr);
  // Every pixel must be zero. ASSERT stops at the first one that is not.
  for (std::uint32_t pixel : quadrant->pixels) ASSERT_EQ(pixel, CLEAR);
}

// Travel windows are near-black, except the transparent strip at the foot of
// each stem's window.
TEST(EngineArtwork, TravelWindowsAreNearBlackWithTransparentStemFeet) {
  const BitmapSet bitmaps = panelhost::find_module_bitmaps(ENGINE_PANEL_PATH);
  // Maps each window's id to the number of rows at its foot that must be clear. For example,
  // 0x4531 is 250 high with 49 such rows, so rows 201 to 249 are clear and rows 0 to 200 are
  // near-black. A count of 0 means the whole window is near-black.
  const std::map<std::uint32_t, int> transparent_rows = {
      {0x4501, 0},  {0x4511, 0},  {0x4521, 0}, {0x4531, 49}, {0x4601, 0},  {0x4611, 0}, {0x4621, 0},
      {0x4631, 49}, {0x4751, 0},  {0x4761, 0}, {0x4771, 0},  {0x4781, 42}, {0x4801, 0}, {0x4811, 0},
      {0x4821, 0},  {0x4831, 42}, {0x4861, 0}, {0x4871, 0},  {0x4881, 0},  {0x4891, 0},
  };
  for (const auto& [id, rows] : transparent_rows) {
    const Bitmap* window = bitmaps.find(id);
    ASSERT_NE(window, nullptr) << hex(id);
    for (int y = 0; y < window->height; ++y) {
      const std::uint32_t want = y >= window->height - rows ? CLEAR : DRAWN_NEAR_BLACK;
      // ASSERT stops at the first wrong pixel, so a bad window reports once instead of for every
      // pixel.
      for (int x = 0; x < window->width; ++x) ASSERT_EQ(window->at(x, y), want) << hex(id) << " at " << x << "," << y;
    }
  }
}

// Panels, buttons and lamps are opaque throughout: no pixel came out pure
// black by accident and let the panel behind show through.
TEST(Artwork, OpaquePicturesHaveNoTransparentPixel) {
  // Lists, per module, the pictures that must be opaque; any zero pixel in them fails the test.
  const std::vector<std::pair<const char*, std::vector<std::uint32_t>>> cases = {
      {ENGINE_PANEL_PATH, {0x1000, 0x2100, 0x2101, 0x2500, 0x2820, 0x2830, 0x2840}},
      {AUTOPILOT_PANEL_PATH, {0x2800, 0x1010, 0x1011, 0x1110, 0x1111, 0x1911, 0x1710, 0x2400, 0x2500, 0x2600}},
  };
  for (const auto& [path, ids] : cases) {
    const BitmapSet bitmaps = panelhost::find_module_bitmaps(path);
    for (std::uint32_t id : ids) {
      const Bitmap* bitmap = bitmaps.find(id);
      ASSERT_NE(bitmap, nullptr) << hex(id);
      for (std::uint32_t pixel : bitmap->pixels) ASSERT_NE(pixel, CLEAR) << hex(id);
    }
  }
}

// Needles, markers and round knobs leave everything around them transparent.
TEST(Artwork, NeedlesAndKnobsAreTransparentAroundThem) {
  // Both corner pixels must be clear, and more than one in fifty pixels must be drawn. For
  // example, 0x2920 is 84 by 45, which is 3780 pixels; 3780 / 50 is 75 in integer division, so at
  // least 76 pixels must be non-zero.
  const std::vector<std::pair<const char*, std::vector<std::uint32_t>>> cases = {
      {ENGINE_PANEL_PATH, {0x2920, 0x2930, 0x2940, 0x3120, 0x3220, 0x2910, 0x3110}},
      {AUTOPILOT_PANEL_PATH, {0x2610, 0x2715}},
  };
  for (const auto& [path, ids] : cases) {
    const BitmapSet bitmaps = panelhost::find_module_bitmaps(path);
    for (std::uint32_t id : ids) {
      const Bitmap* bitmap = bitmaps.find(id);
      ASSERT_NE(bitmap, nullptr) << hex(id);
      EXPECT_EQ(bitmap->at(0, 0), CLEAR) << hex(id);
      EXPECT_EQ(bitmap->at(bitmap->width - 1, bitmap->height - 1), CLEAR) << hex(id);
      std::size_t drawn = 0;
      for (std::uint32_t pixel : bitmap->pixels) drawn += pixel != CLEAR;
      EXPECT_GT(drawn, bitmap->pixels.size() / 50) << hex(id) << " is nearly empty";
    }
  }
}

// --- the dials' graduations ---

bool bright(std::uint32_t rgb) { return ((rgb >> 16) & 0xFF) > 200 && ((rgb >> 8) & 0xFF) > 200 && (rgb & 0xFF) > 200; }

// Pairs a gauge name with the needle value that marks its full scale: 1.0 for the torque dials and
// 1200 for the propeller rpm dials.
struct Dial {
  const char* gauge;
  double full_scale;  // needle value of 100 %
};

// Bright pixels of the face along the ray from the pivot at angle `a`
// (clockwise from up), between the radii, one sample per pixel.
int bright_along(const Bitmap& face, double px, double py, double a, int from, int to) {
  // Samples r from `from` to `to` inclusive, so 86 to 110 gives 25 samples. Because y grows
  // downward, x = px + r sin a and y = py - r cos a; at a = π/2 and r = 86, the sample lies 86
  // pixels right of the pivot. Samples that fall off the bitmap are skipped rather than counted.
  int count = 0;
  for (int r = from; r <= to; ++r) {
    const int x = static_cast<int>(std::lround(px + r * std::sin(a)));
    const int y = static_cast<int>(std::lround(py - r * std::cos(a)));
    if (x >= 0 && y >= 0 && x < face.width && y < face.height && bright(face.at(x, y))) ++count;
  }
  return count;
}

// On each dial the face carries a long tick on the ray from the needles'
// pivot through the calibration pixel of 0 % and of 100 %, and at 120 % where
// the 0-100 % sweep continues; a few degrees to either side there is none.
TEST(EngineArtwork, DialTicksLieWhereTheNeedlesPoint) {
  panelhost::Panel panel;
  const auto module = panel.load_module(ENGINE_PANEL_PATH);
  const BitmapSet bitmaps = panelhost::find_module_bitmaps(ENGINE_PANEL_PATH);
  for (const Dial dial :
       {Dial{"torque1", 1.0}, Dial{"torque2", 1.0}, Dial{"proprpm1", 1200.0}, Dial{"proprpm2", 1200.0}}) {
    SCOPED_TRACE(dial.gauge);
    GaugeHeader* gauge = nullptr;
    // Looks the dial up by name; if several gauges share the name, the last one wins.
    for (GaugeHeader* g : panel.module(module).gauges) {
      if (std::string(g->name) == dial.gauge) gauge = g;
    }
    ASSERT_NE(gauge, nullptr);
    const Element* face = nullptr;
    const NeedleElement* needle = nullptr;
    for (auto [element, depth] : panelhost::element_tree(gauge)) {
      // The face is a static image other than the gauge's root element, elements[0], and the last
      // such element in tree order is used. The needle is the one whose bitmap id ends in 0x20,
      // such as 0x2920 or 0x3120.
      if (element->kind == STATIC_IMAGE && element != gauge->elements[0]) face = element;
      if (element->kind == NEEDLE && element->bitmap_id % 0x100 == 0x20)
        needle = reinterpret_cast<const NeedleElement*>(element);
    }
    ASSERT_NE(face, nullptr);
    ASSERT_NE(needle, nullptr);
    const Bitmap* picture = bitmaps.find(face->bitmap_id);
    ASSERT_NE(picture, nullptr);
    // Moves the needle's pivot into the face bitmap's own pixel coordinates: the needle position
    // minus the face position, plus the face's offset.
    const double px = needle->header.position.x - face->position.x + face->offset.x;
    const double py = needle->header.position.y - face->position.y + face->offset.y;
    std::map<double, double> angle_by_value;
    // Turns each calibration point into its angle from the pivot, clockwise from up, with
    // atan2(dx, -dy). A point straight above the pivot gives 0, and one straight to its right
    // gives π/2.
    for (std::uint32_t i = 0; i < needle->calibration_count; ++i) {
      const NonlinearityPoint& point = needle->calibration[i];
      angle_by_value[point.value] =
          std::atan2(point.point.x - needle->header.position.x, -(point.point.y - needle->header.position.y));
    }
    // The lookups use exact double keys, so 0 and the full-scale value must both appear verbatim
    // among the calibration values.
    ASSERT_TRUE(angle_by_value.contains(0.0));
    ASSERT_TRUE(angle_by_value.contains(dial.full_scale));
    const double zero = angle_by_value[0.0];
    double hundred = angle_by_value[dial.full_scale];
    while (hundred <= zero) hundred += 2 * M_PI;  // the dial sweeps clockwise
    const double degree = M_PI / 180;
    // The third angle extends the same linear sweep to 120 %, that is, zero + 1.2 × (hundred −
    // zero).
    for (const double a : {zero, hundred, hundred + 0.2 * (hundred - zero)}) {
      // The needle ends 84 pixels out; the ticks lie just beyond it.
      EXPECT_GE(bright_along(*picture, px, py, a, 86, 110), 20) << "no tick at " << a / degree << " degrees";
      EXPECT_LE(bright_along(*picture, px, py, a + 4 * degree, 86, 110), 1) << "tick off the ray at " << a / degree;
      EXPECT_LE(bright_along(*picture, px, py, a - 4 * degree, 86, 110), 1) << "tick off the ray at " << a / degree;
    }
  }
}

// --- the default panel ---

struct Placement {
  // One parsed gaugeNN line: the module and gauge names, then the x, y, width and height on the
  // panel.
  std::string module, gauge;
  int x, y, w, h;
};

TEST(DefaultPanel, PlacesEveryGaugeOnceWithoutOverlapInItsOwnProportions) {
  const std::filesystem::path dir = PANELS_BUILD_DIR "/turboprop";
  std::ifstream cfg(dir / "panel.cfg");
  ASSERT_TRUE(cfg) << "panel.cfg not copied beside the background";
  // Matches only lines shaped exactly like "gauge03=engine_panel!torque1, 10, 20, 158, 283", with
  // ", " between fields and a lowercase module name. Any other line is ignored silently, so a
  // malformed gauge line shows up only as a missing placement.
  const std::regex gauge_line(R"(^gauge\d\d=([a-z_]+)!([^,]+), (\d+), (\d+), (\d+), (\d+)\s*$)");
  std::vector<Placement> placed;
  std::string file, size;
  for (std::string line; std::getline(cfg, line);) {
    std::smatch m;
    if (std::regex_match(line, m, gauge_line)) {
      placed.push_back({m[1], m[2], std::stoi(m[3]), std::stoi(m[4]), std::stoi(m[5]), std::stoi(m[6])});
    }
    // rfind(prefix, 0) == 0 is a prefix test. If a key repeats, its last line wins.
    if (line.rfind("file=", 0) == 0) file = line.substr(5);
    if (line.rfind("size_mm=", 0) == 0) size = line.substr(8);
  }
  // size_mm is expected to carry the background's pixel size, which is checked against the decoded
  // bitmap just below.
  EXPECT_EQ(size, "1024,768");
  ASSERT_EQ(file, "panel_background.bmp");
  std::string error;
  std::ifstream bmp(dir / file, std::ios::binary);
  const std::vector<std::uint8_t> data((std::istreambuf_iterator<char>(bmp)), std::istreambuf_iterator<char>());
  const auto background = panelhost::decode_bmp_file(data, error);
  ASSERT_TRUE(background) << error;
  EXPECT_EQ(background->width, 1024);
  EXPECT_EQ(background->height, 768);

  panelhost::Panel panel;
  // Keys are the module names as written in panel.cfg, mapped to the modules loaded into this one
  // panel.
  std::map<std::string, panelhost::ModuleId> modules = {{"engine_panel", panel.load_module(ENGINE_PANEL_PATH)},
                                                        {"autopilot_panel", panel.load_module(AUTOPILOT_PANEL_PATH)}};
  std::map<std::string, BitmapSet> artwork;
  artwork.emplace("engine_panel", panelhost::find_module_bitmaps(ENGINE_PANEL_PATH));
  artwork.emplace("autopilot_panel", panelhost::find_module_bitmaps(AUTOPILOT_PANEL_PATH));
  std::set<std::string> seen;
  for (const Placement& p : placed) {
    SCOPED_TRACE(p.module + "!" + p.gauge);
    ASSERT_TRUE(modules.contains(p.module));
    // insert().second is false on the second insertion, which flags a gauge placed twice.
    EXPECT_TRUE(seen.insert(p.module + "!" + p.gauge).second) << "placed twice";
    GaugeHeader* header = nullptr;
    for (GaugeHeader* g : panel.module(modules.at(p.module)).gauges) {
      if (p.gauge == g->name) header = g;
    }
    ASSERT_NE(header, nullptr) << "no such gauge";
    // The gauge's root element bitmap gives the gauge's natural proportions.
    const Bitmap* root = artwork.at(p.module).find(header->elements[0]->bitmap_id);
    ASSERT_NE(root, nullptr);
    // The placed box must keep that ratio to within 0.02. For example, a 158 × 283 root (0.558)
    // accepts a 160 × 286 placement (0.559).
    EXPECT_NEAR(static_cast<double>(p.w) / p.h, static_cast<double>(root->width) / root->height, 0.02);
    EXPECT_GE(p.x, 0);
    EXPECT_GE(p.y, 0);
    EXPECT_LE(p.x + p.w, 1024);
    EXPECT_LE(p.y + p.h, 768);
  }
  // Exactly fourteen distinct gauges are placed across the two modules.
  EXPECT_EQ(seen.size(), 14u);
  for (std::size_t i = 0; i < placed.size(); ++i) {
    for (std::size_t j = i + 1; j < placed.size(); ++j) {
      const Placement &a = placed[i], &b = placed[j];
      // Two boxes are apart when one lies wholly left of, right of, above or below the other.
      // Using <= lets edges touch.
      const bool apart = a.x + a.w <= b.x || b.x + b.w <= a.x || a.y + a.h <= b.y || b.y + b.h <= a.y;
      EXPECT_TRUE(apart) << a.gauge << " overlaps " << b.gauge;
    }
  }
}

// --- the generator's own check against the resource script ---

class ArtworkTool : public ::testing::Test {
 protected:
  // The directory name joins gtest's random seed and the test's name. Removing it first clears
  // anything left by an earlier run with the same name.
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() /
          ("panel_artwork_test_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  // Runs the generator on the autopilot module with the given script; returns
  // its exit status and leaves its message in `message`.
  int run(const std::string& script) {
    std::ofstream(dir / "autopilot_panel.rc") << script;
    const std::string command = std::string("ASAN_OPTIONS=detect_leaks=0 '") + PANEL_ARTWORK_PATH + "' module '" +
                                AUTOPILOT_PANEL_PATH + "' '" + (dir / "autopilot_panel.rc").string() + "' '" +
                                (dir / "out").string() + "' 2>'" + (dir / "message").string() + "'";
    const int status = std::system(command.c_str());
    std::ifstream in(dir / "message");
    // A '\0' delimiter reads the whole file, newlines included, into message.
    std::getline(in, message, '\0');
    return status;
  }

  // Reads the module's own .rc file whole, used as the script that agrees with the artwork.
  std::string real_script() const {
    std::ifstream in(std::filesystem::path(AUTOPILOT_PANEL_PATH).replace_extension(".rc"));
    std::string text;
    std::getline(in, text, '\0');
    return text;
  }

  std::filesystem::path dir;
  std::string message;
};

TEST_F(ArtworkTool, WritesEveryListedBitmapWhenScriptAndArtworkAgree) {
  ASSERT_EQ(run(real_script()), 0) << message;
  // 0x2800 is one bitmap the script lists, and it must land under out/artwork.
  EXPECT_TRUE(std::filesystem::exists(dir / "out/artwork/2800_mode_panel.bmp"));
}

TEST_F(ArtworkTool, RefusesAScriptListingABitmapItDoesNotDraw) {
  // Appends a listing for an id that no element draws.
  EXPECT_NE(run(real_script() + "0x2999 BITMAP \"artwork/extra.bmp\"\n"), 0);
  EXPECT_NE(message.find("0x2999"), std::string::npos) << message;
  EXPECT_NE(message.find("not drawn"), std::string::npos) << message;
  // The tool must refuse before writing anything, so the output directory must not even exist.
  EXPECT_FALSE(std::filesystem::exists(dir / "out")) << "nothing is written when the script disagrees";
}

TEST_F(ArtworkTool, RefusesToDrawABitmapTheScriptDoesNotList) {
  std::string script = real_script();
  // Removes the script's listing of 0x2411 while the gauge still draws it.
  const std::string line = "0x2411 BITMAP \"artwork/2411_vs_wheel_1.bmp\"\n";
  const auto at = script.find(line);
  ASSERT_NE(at, std::string::npos);
  script.erase(at, line.size());
  EXPECT_NE(run(script), 0);
  EXPECT_NE(message.find("0x2411 is drawn but"), std::string::npos) << message;
}

}  // namespace
