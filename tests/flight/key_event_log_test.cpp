// The flight's key-event log: what the checks after a mark see, counts over
// the whole flight, and events.csv written as the events come.
#include "key_event_log.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "scenario_words.h"

namespace {

namespace fs = std::filesystem;
using panelhost::KeyEvent;

// Each test gets its own folder, named by process id and test name, so parallel runs of the suite
// cannot share files; removing it first clears what an earlier crashed run left behind.
class KeyEventLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = fs::temp_directory_path() / ("key_event_log_test_" + std::to_string(::getpid()) + "_" +
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder);
    fs::create_directories(folder);
  }
  void TearDown() override { fs::remove_all(folder); }

  fs::path folder;
};

// Events 1 and 2 come before the mark and 3 and 4 after it, so 0x10106 is sent only before and
// 0x1011C on both sides.
TEST_F(KeyEventLogTest, ChecksSeeOnlyWhatCameAfterTheMark) {
  flight::KeyEventLog log(folder / "events.csv");
  log.add({0x10106, 0, 1});
  log.add({0x1011C, 300, 2});
  log.mark();
  log.add({0x1011C, 400, 3});
  log.add({0x1011C, 500, 4});

  // An id sent only before the mark gives no record at all, not one with a zero count.
  EXPECT_EQ(log.since_mark(0x10106), nullptr);
  const auto* throttle = log.since_mark(0x1011C);
  ASSERT_NE(throttle, nullptr);
  EXPECT_EQ(throttle->count, 2u);
  EXPECT_EQ(throttle->first, (KeyEvent{0x1011C, 400, 3}));
  // The values come as one comma-joined text in the order they came.
  EXPECT_EQ(throttle->values, "400, 500");
  EXPECT_TRUE(log.sent_since_mark(0x1011C, 500));
  EXPECT_FALSE(log.sent_since_mark(0x1011C, 300));  // before the mark
  // The value must match exactly: 400.5 is not taken as 400.
  EXPECT_FALSE(log.sent_since_mark(0x1011C, 400.5));
  EXPECT_FALSE(log.sent_since_mark(0x10106, 0));

  // Counts and kinds cover the whole flight.
  EXPECT_EQ(log.count(0x1011C), 3u);
  EXPECT_EQ(log.count(0x10106), 1u);
  EXPECT_EQ(log.count(0x12345), 0u);
  EXPECT_EQ(log.total(), 4u);
  // Kinds counts distinct ids: 0x10106 and 0x1011C make 2.
  EXPECT_EQ(log.kinds(), 2u);
}

// Counts must reach the full 400000 while the values text stays short, because the same value 0
// comes 200000 times and is listed once.
TEST_F(KeyEventLogTest, ALongRunKeepsItsAnswersWithoutKeepingEveryEvent) {
  flight::KeyEventLog log(folder / "events.csv");
  // Far more events than the panel keeps, the same few values over and over.
  for (std::uint64_t update = 1; update <= 200000; ++update) log.add({0x10162, 0, update});
  log.mark();
  for (std::uint64_t update = 200001; update <= 400000; ++update) {
    log.add({0x10162, 0, update});
    // Every thousandth update also sends update % 7 under a second id, so over 200 such events
    // each of the values 0 to 6 comes up, 3 among them.
    if (update % 1000 == 0) log.add({0x10166, static_cast<std::int32_t>(update % 7), update});
  }
  EXPECT_EQ(log.count(0x10162), 400000u);
  EXPECT_EQ(log.since_mark(0x10162)->count, 200000u);
  EXPECT_EQ(log.since_mark(0x10162)->first.update, 200001u);
  EXPECT_TRUE(log.sent_since_mark(0x10166, 3));
  EXPECT_LE(log.since_mark(0x10162)->values.size(), 90u);
}

// With one distinct value more than the limit, the log can no longer say which values it saw, so
// asking for one throws rather than answering false.
TEST_F(KeyEventLogTest, TooManyDistinctValuesSinceTheMarkRefusesToGuess) {
  flight::KeyEventLog log(folder / "events.csv");
  const auto many = static_cast<std::int32_t>(flight::KeyEventLog::MAX_DISTINCT_SINCE_MARK + 1);
  for (std::int32_t v = 0; v < many; ++v) log.add({0x1011C, v, 1});
  // Whether it was sent at all is still known; with which value is not.
  EXPECT_NE(log.since_mark(0x1011C), nullptr);
  EXPECT_THROW(log.sent_since_mark(0x1011C, 5), flight::ScenarioError);
  // A mark starts afresh.
  log.mark();
  log.add({0x1011C, 5, 2});
  EXPECT_TRUE(log.sent_since_mark(0x1011C, 5));
  EXPECT_FALSE(log.sent_since_mark(0x1011C, 6));
}

// Until finish the file is kept under another name, so a flight that stops early leaves no
// events.csv that looks complete.
TEST_F(KeyEventLogTest, EventsCsvIsWrittenAsEventsComeAndPutInPlaceAtTheEnd) {
  const fs::path csv = folder / "events.csv";
  {
    flight::KeyEventLog log(csv);
    log.add({0x10106, 0, 18});
    log.add({0x1011C, -7, 36});
    log.add({0x10106, 1, 37});
    EXPECT_FALSE(fs::exists(csv)) << "not under its name before the flight ends";
    log.finish();
  }
  std::ifstream in(csv);
  std::stringstream text;
  text << in.rdbuf();
  // Time is the update divided by 18 to three places: 18 gives 1.000, 36 gives 2.000, and 37 gives
  // 2.0555..., written as 2.056.
  EXPECT_EQ(text.str(),
            "time_s,update,lane,id,value,name\n"
            "1.000,18,0,0x10106,0,\"heading hold\"\n"
            "2.000,36,1,0x1011C,-7,\"throttle 1\"\n"
            "2.056,37,0,0x10106,1,\"heading hold\"\n");
}

TEST_F(KeyEventLogTest, EventTimesAreWhatPrintfWritesForEveryUpdate) {
  // The times are written without printf: every update of a long flight, and
  // a few far beyond it, against "%.3f" of the same division.
  std::vector<std::uint64_t> updates;
  for (std::uint64_t update = 0; update < 40000; ++update) updates.push_back(update);
  // The large updates, up to and just past 2 to the 40th, check that the written times still agree
  // with printf where the division has many digits.
  for (std::uint64_t update : {123456789ull, 987654321987ull, (1ull << 40) - 1, 1ull << 40, (1ull << 40) + 7}) {
    updates.push_back(update);
  }
  const fs::path csv = folder / "events.csv";
  {
    flight::KeyEventLog log(csv);
    for (std::uint64_t update : updates) log.add({0x10106, 0, update});
    log.finish();
  }
  std::ifstream in(csv);
  std::string line;
  std::getline(in, line);  // the header
  for (std::uint64_t update : updates) {
    ASSERT_TRUE(std::getline(in, line));
    char expected[64];
    // Only the time and update columns are compared, as a prefix of each line.
    std::snprintf(expected, sizeof expected, "%.3f,%llu,", static_cast<double>(update) / 18.0,
                  static_cast<unsigned long long>(update));
    ASSERT_EQ(line.rfind(expected, 0), 0u) << line;
  }
}

// Attaching wraps the panel's existing hook: the earlier handler still runs once and the log also
// counts the event.
TEST_F(KeyEventLogTest, AttachedItFollowsThePanelsHookAndKeepsIt) {
  panelhost::Panel panel;
  int earlier = 0;
  panel.on_key_event = [&](const KeyEvent&) { ++earlier; };
  flight::KeyEventLog log(folder / "events.csv");
  log.attach(panel);
  panel.on_key_event({0x10106, 0, 1});
  EXPECT_EQ(earlier, 1);
  EXPECT_EQ(log.count(0x10106), 1u);
}

}  // namespace
