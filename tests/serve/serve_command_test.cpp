// The `serve` command as a separate process: its address on loopback, the
// warning for another address, usage errors, a port in use (also to a second
// server in the same process), a prompt stop on Ctrl-C whatever clients do,
// and a copy of the command without its server library.
#include "live_server_fixture.h"

namespace live_server_test {
namespace {

TEST_F(LiveServerTest, ASecondServerCannotShareThePort) {
  ServerOptions options;
  options.port = port;
  LiveServer second(session, options);
  try {
    second.bind();
    FAIL() << "a second server bound port " << port;
  } catch (const panelhost::HostError& error) {
    EXPECT_EQ(error.message().rfind("port " + std::to_string(port) + " is in use", 0), 0u) << error.message();
  }
}

int port_of(const std::string& line) {
  const auto colon = line.rfind(':');
  return colon == std::string::npos ? -1 : std::atoi(line.c_str() + colon + 1);
}

// Whether the kernel lists a listening socket on 127.0.0.1:port.
bool listens_on_loopback_only(int port) {
  std::ifstream tcp("/proc/net/tcp");
  std::string line;
  char wanted[32];
  std::snprintf(wanted, sizeof wanted, "0100007F:%04X", port);
  bool loopback = false;
  while (std::getline(tcp, line)) {
    if (line.find(wanted) != std::string::npos && line.find(" 0A ") != std::string::npos) loopback = true;
    char any[32];
    std::snprintf(any, sizeof any, "00000000:%04X", port);
    if (line.find(any) != std::string::npos) return false;
  }
  return loopback;
}

TEST(ServeCommand, ListensOnLoopbackAndStopsCleanlyOnCtrlC) {
  Child child = start_serve({});
  ASSERT_GT(child.pid, 0);
  const std::string line = read_line(child.out);
  EXPECT_NE(line.find("http://127.0.0.1:"), std::string::npos) << line;
  const int port = port_of(line);
  ASSERT_GT(port, 0) << line;
  EXPECT_TRUE(listens_on_loopback_only(port));
  httplib::Client client("127.0.0.1", port);
  client.set_read_timeout(30);
  auto res = client.Get("/api/state");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  // An open stream does not hold the shutdown up.
  std::thread viewer([&] {
    httplib::Client stream("127.0.0.1", port);
    stream.Get("/api/stream", [](const char*, std::size_t) { return true; });
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  kill(child.pid, SIGINT);
  EXPECT_EQ(wait_for(child.pid, 60), 0);
  viewer.join();
  EXPECT_NE(read_rest(child.out).find("stopped after"), std::string::npos);
  // No error, and nothing the sanitizers found (they print a summary of
  // suppressions when asked to).
  const std::string err = read_rest(child.err);
  EXPECT_EQ(err.find("panelhost:"), std::string::npos) << err;
  EXPECT_EQ(err.find("ERROR"), std::string::npos) << err;
  close(child.out);
  close(child.err);
}

TEST(ServeCommand, AnotherAddressIsPrintedWithAWarning) {
  // 127.0.0.2 is loopback too, but not the default address.
  Child child = start_serve({"--bind", "127.0.0.2"});
  ASSERT_GT(child.pid, 0);
  const std::string line = read_line(child.out);
  EXPECT_NE(line.find("http://127.0.0.2:"), std::string::npos) << line;
  kill(child.pid, SIGTERM);
  EXPECT_EQ(wait_for(child.pid, 60), 0);
  const std::string err = read_rest(child.err);
  EXPECT_NE(err.find("panelhost: warning: serving on 127.0.0.2"), std::string::npos) << err;
  close(child.out);
  close(child.err);
}

TEST(ServeCommand, UsageErrors) {
  const std::vector<std::vector<std::string>> cases = {
      {"--port", "70000"}, {"--port"}, {"--aircraft", "flight", "5000"}, {"--aircraft", "parked"}, {"--colour", "red"}};
  for (const auto& extra : cases) {
    Child child = start_serve(extra);
    ASSERT_GT(child.pid, 0);
    EXPECT_EQ(wait_for(child.pid, 60), 2) << extra[0];
    const std::string err = read_rest(child.err);
    EXPECT_EQ(err.rfind("panelhost: serve: ", 0), 0u) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    close(child.out);
    close(child.err);
  }
}

TEST(ServeCommand, APortInUseIsOneLine) {
  // A port this test holds.
  const int holder = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(holder, 1), 0);
  socklen_t size = sizeof address;
  getsockname(holder, reinterpret_cast<sockaddr*>(&address), &size);
  const std::string port = std::to_string(ntohs(address.sin_port));
  Child child = spawn({"serve", "--port", port});
  ASSERT_GT(child.pid, 0);
  EXPECT_EQ(wait_for(child.pid, 60), 1);
  const std::string err = read_rest(child.err);
  EXPECT_EQ(err.rfind("panelhost: port " + port + " is in use", 0), 0u) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  close(child.out);
  close(child.err);
  close(holder);
}

// SIGTERM ends the command promptly whatever its clients are doing: a viewer,
// clients sending their heads a line at a time, one sending half a body.
TEST(ServeCommand, StopsPromptlyWhateverClientsDo) {
  Child child = start_serve({});
  ASSERT_GT(child.pid, 0);
  const int port = port_of(read_line(child.out));
  ASSERT_GT(port, 0);
  std::atomic<bool> leave{false};
  std::vector<std::thread> clients;
  for (int i = 0; i < 10; ++i) {
    clients.emplace_back([&, i] {
      const int fd = connect_loopback(port);
      const std::string host = "Host: 127.0.0.1:" + std::to_string(port) + "\r\n";
      std::string start = i == 0   ? "GET /api/stream HTTP/1.1\r\n" + host + "\r\n"
                          : i == 1 ? "POST /api/sim HTTP/1.1\r\n" + host +
                                         "Content-Type: application/json\r\nContent-Length: 1000\r\n\r\n{"
                                   : "GET /api/state HTTP/1.1\r\n";
      send(fd, start.data(), start.size(), MSG_NOSIGNAL);
      for (int n = 0; !leave && n < 600; ++n) {
        send(fd, "X: 1\r\n", i > 1 ? 6 : 0, MSG_NOSIGNAL);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
      close(fd);
    });
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  kill(child.pid, SIGTERM);
  // Promptly: well within the time the clients would go on for (a minute).
  EXPECT_EQ(wait_for(child.pid, 10), 0);
  leave = true;
  for (auto& c : clients) c.join();
  close(child.out);
  close(child.err);
}

}  // namespace

// The server is a library the command opens beside itself; a copy of the
// command without it says so in one line instead of failing to start.
TEST(ServeCommand, WithoutTheServerLibrary) {
  const fs::path alone = fs::path(::testing::TempDir()) / "panelhost_alone";
  fs::remove_all(alone);
  fs::create_directories(alone);
  const fs::path copy = alone / "panelhost";
  fs::copy_file(PANELHOST_PATH, copy);
  int out[2], err[2];
  ASSERT_EQ(pipe(out), 0);
  ASSERT_EQ(pipe(err), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    dup2(out[1], 1);
    dup2(err[1], 2);
    close(out[0]);
    close(err[0]);
    execl(copy.c_str(), copy.c_str(), "serve", "--port", "0", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  close(err[1]);
  EXPECT_EQ(wait_for(pid, 60), 1);
  const std::string said = read_rest(err[0]);
  EXPECT_EQ(said.rfind("panelhost: serve: cannot open the live server: ", 0), 0u) << said;
  EXPECT_NE(said.find("panelhost_serve.so"), std::string::npos) << said;
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  EXPECT_EQ(read_rest(out[0]), "");
  close(out[0]);
  close(err[0]);
  fs::remove_all(alone);
}

}  // namespace live_server_test
