// What the live server refuses and how far it lets a client go: bounded
// heads and bodies, state changes only as JSON from its own origin to its own
// host name, the headers every answer carries, malformed requests refused
// with their reason, and slow clients that hold up no one.
#include "live_server_fixture.h"

namespace live_server_test {
namespace {

TEST_F(LiveServerTest, BodiesAndHeadersAreBounded) {
  const std::string big = R"({"token":"0x275","value":0.5,"pad":")" + std::string(64 * 1024, 'x') + "\"}";
  auto res = client->Post("/api/var", big, JSON);
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 413);
  EXPECT_NE(state()["variables"]["0x275"]["value"].get<double>(), 0.5);

  httplib::Headers headers = {{"X-Filler", std::string(20 * 1024, 'h')}};
  auto long_header = client->Get("/api/state", headers);
  // Refused: an error status or the connection closed, never an answer.
  EXPECT_TRUE(!long_header || long_header->status >= 400) << (long_header ? long_header->status : 0);
  EXPECT_TRUE(client->Get("/api/state")) << "the server still answers";

  // A scenario alone may be long: well past the 16 KiB of every other body,
  // up to its own 2 MiB.
  std::string comments;
  while (comments.size() < 1024 * 1024) comments += "# a scenario's notes run long\n";
  auto long_scenario = client->Post("/api/scenario", json{{"scenario", comments + "run 1\n"}}.dump(), JSON);
  ASSERT_TRUE(long_scenario);
  EXPECT_EQ(long_scenario->status, 200) << long_scenario->body;
  EXPECT_EQ(state()["scenario"]["lines"].get<std::size_t>(), std::count(comments.begin(), comments.end(), '\n') + 1u);
  std::string too_long = json{{"scenario", comments + comments + "run 1\n"}}.dump();
  auto refused = client->Post("/api/scenario", too_long, JSON);
  EXPECT_TRUE(!refused || refused->status == 413) << (refused ? refused->status : 0);
  // The scenario's bound is its own: the same body to another route is refused.
  auto elsewhere = client->Post("/api/record", json{{"action", "start"}, {"pad", comments}}.dump(), JSON);
  EXPECT_TRUE(!elsewhere || elsewhere->status == 413) << (elsewhere ? elsewhere->status : 0);
  EXPECT_FALSE(state()["recording"].get<bool>());
}

// Pages of other sites can send a form (text/plain, urlencoded, multipart) or
// a no-cors fetch, and a rebound name of their own reaches the server as its
// Host: none of it may change the panel.
TEST_F(LiveServerTest, OnlyJsonFromThisServersOwnOriginChangesThePanel) {
  const std::string here = "127.0.0.1:" + std::to_string(port);
  const std::string other = "127.0.0.1:" + std::to_string(port == 65535 ? 1 : port + 1);
  struct Case {
    std::string host, type, origin;
    const char* message;
  };
  const Case refused[] = {
      {here, "text/plain", "http://" + other, "must be JSON"},
      {here, "text/plain", "", "must be JSON"},
      {here, "application/x-www-form-urlencoded", "", "must be JSON"},
      {here, "multipart/form-data; boundary=x", "", "must be JSON"},
      {here, "", "", "must be JSON"},
      {here, "application/json-seq", "", "must be JSON"},
      {here, JSON, "http://" + other, "another site"},
      {here, JSON, "null", "another site"},
      {here, JSON, "http://evil.example", "another site"},
      {"evil.example:" + std::to_string(port), JSON, "http://evil.example:" + std::to_string(port), "host"},
      {other, JSON, "", "host"},
  };
  // The scenario route, whose body may be long, is held to the same rules.
  const std::pair<const char*, const char*> changes[] = {{"/api/sim", R"({"speed":16})"},
                                                         {"/api/scenario", R"({"scenario":"aircraft cold\n"})"}};
  for (auto [path, body] : changes) {
    for (const Case& c : refused) {
      Answer answer = ask(port, post(c.host, path, c.type, c.origin, body));
      EXPECT_EQ(answer.status, 403) << path << " " << c.host << " " << c.type << " " << c.origin;
      EXPECT_NE(answer.body.find(c.message), std::string::npos) << answer.body;
    }
  }
  EXPECT_EQ(state()["speed"], 1) << "nothing refused was applied";
  EXPECT_TRUE(state()["scenario"].is_null()) << "no scenario refused was flown";
  // A rebound name cannot read the panel either.
  EXPECT_EQ(ask(port, "GET /api/state HTTP/1.1\r\nHost: evil.example:" + std::to_string(port) + "\r\n\r\n").status,
            403);

  const Case accepted[] = {
      {here, JSON, "", nullptr},
      {here, "application/json; charset=utf-8", "http://" + here, nullptr},
      {"localhost:" + std::to_string(port), "Application/JSON", "http://localhost:" + std::to_string(port), nullptr},
  };
  int speed = 1;
  for (const Case& c : accepted) {
    speed *= 2;
    Answer answer = ask(port, post(c.host, "/api/sim", c.type, c.origin, json{{"speed", speed}}.dump()));
    EXPECT_EQ(answer.status, 200) << c.host << " " << c.type << " " << c.origin << ": " << answer.body;
    EXPECT_EQ(state()["speed"], speed);
  }
}

TEST_F(LiveServerTest, EveryAnswerForbidsFramingAndSniffingAndGrantsNoCors) {
  const std::string host = "Host: 127.0.0.1:" + std::to_string(port) + "\r\n";
  const std::string requests[] = {
      "GET / HTTP/1.1\r\n" + host + "\r\n",
      "GET /api/state HTTP/1.1\r\n" + host + "Origin: http://evil.example\r\n\r\n",
      "GET /nothing HTTP/1.1\r\n" + host + "\r\n",
      // A preflight of a cross-site JSON fetch: never granted.
      "OPTIONS /api/var HTTP/1.1\r\n" + host +
          "Origin: http://evil.example\r\nAccess-Control-Request-Method: POST\r\n"
          "Access-Control-Request-Headers: content-type\r\n\r\n",
      post("127.0.0.1:" + std::to_string(port), "/api/var", "text/plain", "http://evil.example", "{}"),
  };
  for (const std::string& request : requests) {
    Answer answer = ask(port, request);
    ASSERT_NE(answer.status, 0) << request;
    std::string head = answer.head;
    std::transform(head.begin(), head.end(), head.begin(), [](unsigned char c) { return std::tolower(c); });
    EXPECT_NE(head.find("content-security-policy: frame-ancestors 'none'"), std::string::npos) << answer.head;
    EXPECT_NE(head.find("x-frame-options: deny"), std::string::npos) << answer.head;
    EXPECT_NE(head.find("x-content-type-options: nosniff"), std::string::npos) << answer.head;
    EXPECT_EQ(head.find("access-control-"), std::string::npos) << answer.head;
  }
  EXPECT_EQ(ask(port, requests[3]).status, 405);
}

// Each refusal says what was wrong, as JSON; none says "not found" unless
// nothing was found.
TEST_F(LiveServerTest, MalformedAndOversizedRequestsAreRefusedWithTheirReason) {
  const std::string host = "Host: 127.0.0.1:" + std::to_string(port) + "\r\n";
  std::string many_lines;
  for (int i = 0; i < 100; ++i) many_lines += "X-Line-" + std::to_string(i) + ": 1\r\n";
  struct Case {
    std::string request;
    int status;
    const char* message;
  };
  const Case cases[] = {
      {"HELLO\r\n\r\n", 400, "request line"},
      {"GET /api/state HTTP/1.1\r\n\r\n", 400, "no Host"},
      {"GET /api/state HTTP/1.1\r\n" + host + "Bad header\r\n\r\n", 400, "Name: value"},
      {"GET /" + std::string(3000, 'a') + " HTTP/1.1\r\n" + host + "\r\n", 414, "longer than 2048"},
      {"GET /api/state HTTP/1.1\r\n" + host + many_lines + "\r\n", 431, "more than 64 header lines"},
      {"GET /api/state HTTP/1.1\r\n" + host + "X-Filler: " + std::string(20000, 'h') + "\r\n\r\n", 431,
       "head is longer"},
      {"POST /api/state HTTP/1.1\r\n" + host + "Content-Type: application/json\r\nContent-Length: 2\r\n\r\n{}", 405,
       "takes GET"},
      {"GET /api/var HTTP/1.1\r\n" + host + "\r\n", 405, "takes POST"},
      {"GET /nothing HTTP/1.1\r\n" + host + "\r\n", 404, "no page or interface at /nothing"},
      // A chunked body would pass any limit on Content-Length: refused unread.
      {"POST /api/sim HTTP/1.1\r\n" + host + "Content-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n" +
           "c\r\n{\"speed\":16}\r\n0\r\n\r\n",
       411, "Content-Length"},
      {"POST /api/sim HTTP/1.1\r\n" + host + "Content-Type: application/json\r\nContent-Length: 20000\r\n\r\n", 413,
       "longer than 16384"},
      {"POST /api/scenario HTTP/1.1\r\n" + host + "Content-Type: application/json\r\nContent-Length: 3000000\r\n\r\n",
       413, "longer than 2097152"},
      {"POST /api/sim HTTP/1.1\r\n" + host + "Content-Type: application/json\r\nContent-Length: 1x\r\n\r\n", 400,
       "Content-Length"},
  };
  for (const Case& c : cases) {
    Answer answer = ask(port, c.request);
    EXPECT_EQ(answer.status, c.status) << c.request.substr(0, 80);
    json error = json::parse(answer.body, nullptr, false);
    ASSERT_TRUE(error.is_object()) << answer.body;
    EXPECT_NE(error["error"].get<std::string>().find(c.message), std::string::npos) << answer.body;
  }
  EXPECT_EQ(state()["speed"], 1);
}

// Clients that send their request a line at a time hold neither the other
// requests nor their connection for long.
TEST_F(LiveServerTest, SlowClientsDoNotHoldUpOthers) {
  std::atomic<bool> leave{false};
  std::atomic<int> cut_off{0};
  std::vector<std::thread> slow;
  for (int i = 0; i < 12; ++i) {
    slow.emplace_back([&] {
      const int fd = connect_loopback(port);
      std::string line = "GET /api/state HTTP/1.1\r\n";
      // A line every 0.3 s, for as long as the server listens (a minute at most).
      for (int n = 0; n < 200 && !leave; ++n) {
        if (send(fd, line.data(), line.size(), MSG_NOSIGNAL) < 0) break;
        line = "X-Slow-" + std::to_string(n) + ": 1\r\n";
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        char byte;
        if (recv(fd, &byte, 1, MSG_DONTWAIT) >= 0) {  // an answer (408) or the end
          ++cut_off;
          break;
        }
      }
      close(fd);
    });
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  httplib::Client other("127.0.0.1", port);
  other.set_read_timeout(20);
  auto res = other.Get("/api/state");
  EXPECT_TRUE(res && res->status == 200) << "a request among slow clients is answered";
  for (auto& t : slow) t.join();
  leave = true;
  EXPECT_EQ(cut_off.load(), 12) << "every slow client is cut off";
}

}  // namespace

}  // namespace live_server_test
