// What the live server's tests share: the default panel as a session, a
// server on a free loopback port for the length of a test (LiveServerTest),
// raw requests and their answers read to the end, and the `panelhost`
// command started as a separate process. Included by the serve tests only.
#pragma once

#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "live_server.h"
#include "live_session.h"

namespace live_server_test {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace panelhost::serve;

inline constexpr const char* JSON = "application/json";
// The server may close a connection while the test's client is still
// sending a body it refuses (that is the point of the bounds): the client's
// write then fails with EPIPE instead of ending the test program.
inline const bool ignore_broken_pipes = [] {
  std::signal(SIGPIPE, SIG_IGN);
  return true;
}();
// The AP button of the default panel's mode-control panel, in panel pixels.
inline constexpr double AP_X = 317, AP_Y = 589;

inline SessionOptions default_panel() {
  SessionOptions options;
  options.panel_cfg = fs::path(PANELS_BUILD_DIR) / "turboprop" / "panel.cfg";
  options.gauge_folders = {fs::path(ENGINE_PANEL_PATH).parent_path(), fs::path(AUTOPILOT_PANEL_PATH).parent_path()};
  options.panel_name = "turboprop";
  options.aircraft = {AircraftStart::FLIGHT, 5000.0, 180.0};
  return options;
}

// Separate processes of the command.

struct Child {
  pid_t pid = -1;
  int out = -1;
  int err = -1;
};

inline Child spawn(std::vector<std::string> args) {
  args.insert(args.begin(), PANELHOST_PATH);
  int out[2], err[2];
  if (pipe(out) != 0 || pipe(err) != 0) return {};
  Child child;
  child.pid = fork();
  if (child.pid == 0) {
    dup2(out[1], 1);
    dup2(err[1], 2);
    close(out[0]);
    close(err[0]);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(out[1]);
  close(err[1]);
  child.out = out[0];
  child.err = err[0];
  return child;
}

inline std::string read_line(int fd) {
  std::string line;
  char c;
  while (read(fd, &c, 1) == 1 && c != '\n') line += c;
  return line;
}

inline std::string read_rest(int fd) {
  std::string text;
  char chunk[256];
  ssize_t n;
  while ((n = read(fd, chunk, sizeof chunk)) > 0) text.append(chunk, static_cast<std::size_t>(n));
  return text;
}

// The exit status, or -1 when it has not ended within the time given.
inline int wait_for(pid_t pid, int seconds) {
  for (int i = 0; i < seconds * 20; ++i) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return -1;
}

// A recorded scenario written to FOLDER/recorded.scenario, and the words of
// `panelhost fly` replaying it into FOLDER/out on the given gauge folders.
inline std::vector<std::string> replay_command(const fs::path& folder, const std::string& script,
                                               const std::vector<fs::path>& gauge_folders) {
  fs::create_directories(folder);
  std::ofstream(folder / "recorded.scenario") << script;
  std::vector<std::string> fly = {"fly",        (folder / "recorded.scenario").string(),
                                  "--out",      (folder / "out").string(),
                                  "--panels",   PANELS_BUILD_DIR,
                                  "--no-report"};
  for (const fs::path& gauges : gauge_folders) {
    fly.push_back("--gauges");
    fly.push_back(gauges.string());
  }
  return fly;
}

inline Child start_serve(const std::vector<std::string>& extra) {
  std::vector<std::string> args = {"serve", "--port", "0"};
  args.insert(args.end(), extra.begin(), extra.end());
  return spawn(args);
}

// A request sent as raw bytes over loopback, and the answer read to its end
// (every answer closes its connection).
struct Answer {
  int status = 0;
  std::string head;  // status line and headers, header names as sent
  std::string body;
};

inline int connect_loopback(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  timeval wait{30, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  return fd;
}

inline Answer ask(int port, const std::string& request) {
  Answer answer;
  const int fd = connect_loopback(port);
  if (fd < 0) return answer;
  send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  std::string text;
  char chunk[4096];
  ssize_t n;
  while ((n = recv(fd, chunk, sizeof chunk, 0)) > 0) text.append(chunk, static_cast<std::size_t>(n));
  close(fd);
  const auto end = text.find("\r\n\r\n");
  if (text.rfind("HTTP/1.1 ", 0) != 0 || end == std::string::npos) return answer;
  answer.status = std::atoi(text.c_str() + 9);
  answer.head = text.substr(0, end);
  answer.body = text.substr(end + 4);
  return answer;
}

// A POST as a page would send it: Host, and the given Content-Type and Origin
// lines (either may be empty: left out).
inline std::string post(const std::string& host, const std::string& path, const std::string& type,
                        const std::string& origin, const std::string& body) {
  std::string request = "POST " + path + " HTTP/1.1\r\nHost: " + host + "\r\n";
  if (!type.empty()) request += "Content-Type: " + type + "\r\n";
  if (!origin.empty()) request += "Origin: " + origin + "\r\n";
  return request + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// A session served on a free loopback port for the length of a test.
class LiveServerTest : public ::testing::Test {
 protected:
  explicit LiveServerTest(int max_viewers = 4, SessionOptions options_of_session = default_panel())
      : session(options_of_session) {
    ServerOptions options;
    options.port = 0;
    options.max_viewers = max_viewers;
    server = std::make_unique<LiveServer>(session, options);
    port = server->bind();
    thread = std::thread([this] { server->run(); });
    client = std::make_unique<httplib::Client>("127.0.0.1", port);
    client->set_connection_timeout(5);
    client->set_read_timeout(30);
    // Ready once it answers.
    for (int i = 0; i < 1500 && !client->Get("/api/state"); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ~LiveServerTest() override {
    server->stop();
    thread.join();
  }

  json state() {
    auto res = client->Get("/api/state?events=1000");
    EXPECT_TRUE(res);
    return res ? json::parse(res->body) : json();
  }

  LiveSession session;
  std::unique_ptr<LiveServer> server;
  int port = 0;
  std::thread thread;
  std::unique_ptr<httplib::Client> client;
};

}  // namespace live_server_test
