// The live server's viewers: the stream's first frame covers the panel,
// viewers opening at once are counted one by one, one beyond the limit is
// turned away, and a frame asked for with no viewer is current.
#include "live_server_fixture.h"

namespace live_server_test {
namespace {

TEST_F(LiveServerTest, StreamSendsTilesOfTheWholePanelFirst) {
  std::string received;
  httplib::Client stream("127.0.0.1", port);
  stream.set_read_timeout(30);
  stream.Get("/api/stream", [&](const char* data, std::size_t length) {
    received.append(data, length);
    return received.find("\n\n", received.find("event: frame")) == std::string::npos;  // one frame
  });
  const auto start = received.find("data: ");
  ASSERT_NE(start, std::string::npos) << received.substr(0, 200);
  json frame = json::parse(received.substr(start + 6, received.find("\n\n", start) - start - 6));
  EXPECT_EQ(frame["width"], 1024);
  EXPECT_EQ(frame["height"], 768);
  // 64-pixel tiles: 16 x 12 cover the panel.
  EXPECT_EQ(frame["tiles"].size(), 16u * 12u);
  int covered = 0;
  for (const json& tile : frame["tiles"]) covered += tile[0].get<int>() % 64 == 0 && tile[1].get<int>() % 64 == 0;
  EXPECT_EQ(covered, 16 * 12);
}

TEST_F(LiveServerTest, ViewersOpeningAtOnceAreCountedOneByOne) {
  std::atomic<bool> go{false}, leave{false};
  std::atomic<int> streams{0}, turned_away{0};
  std::vector<std::thread> viewers;
  for (int i = 0; i < 12; ++i) {
    viewers.emplace_back([&] {
      while (!go) std::this_thread::yield();
      const int fd = connect_loopback(port);
      const std::string request = "GET /api/stream HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n";
      send(fd, request.data(), request.size(), MSG_NOSIGNAL);
      char head[16] = {};
      if (recv(fd, head, 12, MSG_WAITALL) == 12) {
        if (std::string(head).find(" 200") != std::string::npos) ++streams;
        if (std::string(head).find(" 503") != std::string::npos) ++turned_away;
      }
      while (!leave) std::this_thread::sleep_for(std::chrono::milliseconds(20));
      close(fd);
    });
  }
  go = true;
  for (int i = 0; i < 1500 && streams + turned_away < 12; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(streams.load(), 4);
  EXPECT_EQ(turned_away.load(), 8);
  // The page learns why it was turned away from the same count.
  EXPECT_EQ(json::parse(client->Get("/api/viewers")->body), json({{"viewers", 4}, {"max", 4}}));
  leave = true;
  for (auto& viewer : viewers) viewer.join();
  json count = json::parse(client->Get("/api/viewers")->body);
  for (int i = 0; i < 1000 && count["viewers"] != 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    count = json::parse(client->Get("/api/viewers")->body);
  }
  EXPECT_EQ(count["viewers"], 0) << "each viewer that left is counted out";
}

// No viewer: nothing is drawn by the clock, yet a frame asked for shows the
// panel as it is now.
TEST_F(LiveServerTest, AFrameAskedForWithNoViewerIsCurrent) {
  ASSERT_EQ(client->Post("/api/switch", R"({"model":false})", JSON)->status, 200);
  ASSERT_EQ(client->Post("/api/var", R"({"token":"0x275","value":0})", JSON)->status, 200);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const std::string before = client->Get("/frame.png")->body;
  ASSERT_EQ(client->Post("/api/var", R"({"token":"0x275","value":1.5})", JSON)->status, 200);
  std::string after = before;
  for (int i = 0; i < 100 && after == before; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    after = client->Get("/frame.png")->body;
  }
  EXPECT_NE(after, before) << "the torque 1 needle moved in the picture";
}

class FewViewersTest : public LiveServerTest {
 protected:
  FewViewersTest() : LiveServerTest(2) {}
};

TEST_F(FewViewersTest, AViewerBeyondTheLimitIsTurnedAway) {
  std::atomic<int> open{0};
  std::atomic<bool> leave{false};
  std::vector<std::thread> viewers;
  for (int i = 0; i < 2; ++i) {
    viewers.emplace_back([&] {
      httplib::Client viewer("127.0.0.1", port);
      viewer.set_read_timeout(30);
      bool counted = false;
      viewer.Get("/api/stream", [&](const char*, std::size_t) {
        if (!counted) ++open;
        counted = true;
        return !leave.load();
      });
    });
  }
  for (int i = 0; i < 1500 && open < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_EQ(open.load(), 2);
  // The third viewer reads the answer's head and, if it is a stream after
  // all, no more than its first piece: a stream let through by mistake sends
  // a keep-alive every second and would never end.
  httplib::Client third("127.0.0.1", port);
  third.set_read_timeout(10);
  int status = 0;
  std::string body;
  third.Get(
      "/api/stream",
      [&](const httplib::Response& response) {
        status = response.status;
        return true;
      },
      [&](const char* data, std::size_t length) {
        body.append(data, length);
        return status != 200;
      });
  EXPECT_EQ(status, 503);
  EXPECT_NE(body.find("too many viewers"), std::string::npos);
  // The page and the state are still served.
  EXPECT_EQ(client->Get("/api/state")->status, 200);
  leave = true;
  for (auto& viewer : viewers) viewer.join();
}

}  // namespace

}  // namespace live_server_test
