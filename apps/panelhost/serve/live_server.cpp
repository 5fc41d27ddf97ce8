// The live panel's server: its routes and their checks of who may ask, the
// clock that runs the session and draws only while watched, the viewers of
// the stream. The JSON bodies are read by json_body.*, the `serve` command's
// start and stop live in serve_command.cpp.
#include "live_server.h"

#include <arpa/inet.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <optional>

#include "frame_tiles.h"
#include "json_body.h"
#include "runtime/meanings.h"
#include "web_files.h"

namespace panelhost::serve {

namespace {

using nlohmann::json;

constexpr auto TICK = std::chrono::microseconds(1000000 / 18);
// With no one watching, the ticks run in batches of this many, one wakeup a
// batch (2 a second): on a busy machine a wakeup costs far more than the
// updates it runs (about 0.3 ms against a few microseconds), and the aircraft
// flies on the same.
constexpr int IDLE_BATCH = 9;

// Counts a viewer for as long as its stream lasts; claimed by check and
// count in one step.
struct ViewerSlot {
  std::atomic<int>& count;
  explicit ViewerSlot(std::atomic<int>& claimed) : count(claimed) {}
  ViewerSlot(const ViewerSlot&) = delete;
  ViewerSlot& operator=(const ViewerSlot&) = delete;
  ~ViewerSlot() { --count; }
};

bool claim(std::atomic<int>& count, int most) {
  int now = count.load();
  do {
    if (now >= most) return false;
  } while (!count.compare_exchange_weak(now, now + 1));
  return true;
}

// "name:port" (or "[v6]:port") split; the port 80 when none is given.
std::pair<std::string, int> split_host(const std::string& host) {
  const std::size_t colon = host.rfind(':');
  const std::size_t bracket = host.rfind(']');
  if (colon == std::string::npos || (bracket != std::string::npos && colon < bracket)) return {host, 80};
  const std::string digits = host.substr(colon + 1);
  if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos) {
    return {host, -1};
  }
  return {host.substr(0, colon), std::atoi(digits.c_str())};
}

bool literal_address(const std::string& name) {
  unsigned char address[16];
  if (inet_pton(AF_INET, name.c_str(), address) == 1) return true;
  return name.size() > 2 && name.front() == '[' && name.back() == ']' &&
         inet_pton(AF_INET6, name.substr(1, name.size() - 2).c_str(), address) == 1;
}

}  // namespace

// The interface's routes. Every body is at most ServerOptions::max_body
// bytes but a scenario's, whose text may be long (max_scenario_body).
struct LiveServer::Route {
  const char* path;
  bool post;
  bool scenario_body;
  void (*handle)(LiveServer& server, const HttpRequest& req, HttpResponse& res);
};

const LiveServer::Route LiveServer::ROUTES[] = {
    {"/frame.png", false, false, [](LiveServer& s, const HttpRequest&, HttpResponse& r) { s.frame(r); }},
    {"/api/state", false, false, [](LiveServer& s, const HttpRequest& q, HttpResponse& r) { s.state(q, r); }},
    {"/api/elements", false, false,
     [](LiveServer& s, const HttpRequest&, HttpResponse& r) { r.json(s.session_.elements_json()); }},
    {"/api/stream", false, false, [](LiveServer& s, const HttpRequest&, HttpResponse& r) { s.stream(r); }},
    {"/api/viewers", false, false, [](LiveServer& s, const HttpRequest&, HttpResponse& r) { s.viewers(r); }},
    {"/api/mouse", true, false, [](LiveServer& s, const HttpRequest& q, HttpResponse& r) { s.mouse(q, r); }},
    {"/api/var", true, false, [](LiveServer& s, const HttpRequest& q, HttpResponse& r) { s.variable(q, r); }},
    {"/api/sim", true, false, [](LiveServer& s, const HttpRequest& q, HttpResponse& r) { s.sim(q, r); }},
    {"/api/switch", true, false, [](LiveServer& s, const HttpRequest& q, HttpResponse& r) { s.switches(q, r); }},
    {"/api/fail", true, false, [](LiveServer& s, const HttpRequest& q, HttpResponse& r) { s.fail(q, r); }},
    {"/api/record", true, false, [](LiveServer& s, const HttpRequest& q, HttpResponse& r) { s.record(q, r); }},
    {"/api/scenario", true, true, [](LiveServer& s, const HttpRequest& q, HttpResponse& r) { s.scenario(q, r); }},
};

LiveServer::LiveServer(LiveSession& session, const ServerOptions& options)
    : session_(session), options_(options), frames_(std::make_unique<FrameTiles>(session.width(), session.height())) {
  HttpLimits limits;
  limits.max_body = options_.max_body;
  for (const Route& route : ROUTES) {
    if (route.scenario_body) limits.larger_bodies.emplace_back(route.path, options_.max_scenario_body);
  }
  // The viewers' streams, and a few workers for everything else.
  limits.workers = options_.max_viewers + 4;
  http_ = std::make_unique<HttpServer>(
      limits, [this](const HttpRequest& req, HttpResponse& res) { answer(req, res); }, options_.log);
}

LiveServer::~LiveServer() { stop(); }

int LiveServer::bind() {
  port_ = http_->bind(options_.bind, options_.port);
  return port_;
}

void LiveServer::clock() {
  auto next = std::chrono::steady_clock::now();
  while (running_) {
    session_.tick();
    // Drawn only for someone: with no viewer the server costs the panel's
    // updates alone.
    if (viewers_.load() > 0 || frame_wanted_.exchange(false)) {
      session_.draw(frames_->canvas());
      frames_->publish(session_.update_count());
    }
    next += TICK;
    const auto now = std::chrono::steady_clock::now();
    const bool watched = viewers_.load() > 0 || frame_wanted_.load();
    // Behind by more than a tick (watched) or a batch: start afresh rather than catch up.
    if (next + (watched ? TICK * 0 : TICK * IDLE_BATCH) < now) next = now;
    if (next <= now) continue;  // a tick due: the rest of a batch
    if (watched) {
      std::this_thread::sleep_until(next);
      continue;
    }
    std::unique_lock lock(clock_mutex_);
    clock_wake_.wait_until(lock, next + TICK * (IDLE_BATCH - 1),
                           [this] { return !running_ || viewers_.load() > 0 || frame_wanted_.load(); });
  }
}

void LiveServer::wake_clock() {
  { std::lock_guard lock(clock_mutex_); }  // the clock is waiting, or will see the change before it does
  clock_wake_.notify_all();
}

void LiveServer::run() {
  running_ = true;
  // The first frame before anyone asks.
  session_.draw(frames_->canvas());
  frames_->publish(session_.update_count());
  std::thread clock_thread([this] { clock(); });
  http_->run();
  running_ = false;
  wake_clock();
  frames_->close();
  clock_thread.join();
}

void LiveServer::stop() {
  stopping_ = true;
  if (frames_) frames_->close();
  if (http_) http_->stop();
}

// Whether a Host header names this server: its address and port; for a
// loopback address also the other loopback names; for an address of every
// interface (0.0.0.0, ::) any literal address. A name of another site that
// resolves here (DNS rebinding) is never among them.
bool LiveServer::host_allowed(const std::string& host) const {
  const auto [name, port] = split_host(ascii_lower(host));
  if (port != port_) return false;
  const std::string bind = ascii_lower(options_.bind);
  const std::string bound = bind.find(':') != std::string::npos ? "[" + bind + "]" : bind;
  if (name == bound) return true;
  if (bind == "127.0.0.1" || bind == "::1" || bind == "localhost") {
    return name == "localhost" || name == "127.0.0.1" || name == "[::1]";
  }
  if (bind == "0.0.0.0" || bind == "::") return literal_address(name);
  return false;
}

void LiveServer::answer(const HttpRequest& req, HttpResponse& res) {
  const std::string* host = req.header("host");
  if (host == nullptr) return res.error(400, "the request names no Host");
  if (!host_allowed(*host)) {
    return res.error(403, "the request names the host '" + *host +
                              "', not this server's address (a page of another site may not use the panel)");
  }
  if (req.method == "POST") {
    const std::string* type = req.header("content-type");
    std::string media = type == nullptr ? "" : ascii_lower(type->substr(0, type->find(';')));
    while (!media.empty() && (media.back() == ' ' || media.back() == '\t')) media.pop_back();
    if (media != "application/json") {
      return res.error(403, "a request that changes the panel must be JSON (Content-Type: application/json)");
    }
    const std::string* origin = req.header("origin");
    if (origin != nullptr && ascii_lower(*origin) != "http://" + ascii_lower(*host)) {
      return res.error(403, "a request from the page of another site ('" + *origin + "') may not change the panel");
    }
  }

  const bool get = req.method == "GET";
  if (const WebFile* file = find_web_file(req.path)) {
    if (!get) return res.error(405, req.path + " takes GET");
    res.type = std::string(file->type);
    res.body.assign(reinterpret_cast<const char*>(file->data), file->size);
    return;
  }
  for (const Route& route : ROUTES) {
    if (req.path != route.path) continue;
    if (req.method != (route.post ? "POST" : "GET")) {
      return res.error(405, req.path + (route.post ? " takes POST" : " takes GET"));
    }
    return route.handle(*this, req, res);
  }
  // Nothing else, and nothing read from disk.
  res.error(404, "no page or interface at " + req.path);
}

void LiveServer::frame(HttpResponse& res) {
  // A fresh picture: the clock draws one when asked, even with no viewer.
  const std::uint64_t seen = frames_->frame();
  frame_wanted_ = true;
  wake_clock();
  frames_->wait_newer(seen, 1000);
  res.type = "image/png";
  res.body = frames_->whole_png();
}

void LiveServer::state(const HttpRequest& req, HttpResponse& res) {
  std::size_t events = 40;
  std::vector<std::uint32_t> hide;
  if (auto text = req.param("events")) {
    char* end = nullptr;
    const long n = std::strtol(text->c_str(), &end, 10);
    // At most what the panel keeps, so a client can always have every event the panel still holds.
    constexpr long most = static_cast<long>(DEFAULT_KEY_EVENT_WINDOW);
    if (text->empty() || *end != '\0' || n < 0 || n > most) {
      return res.error(400, "events takes 0 to " + std::to_string(most));
    }
    events = static_cast<std::size_t>(n);
  }
  if (auto text = req.param("hide")) {
    std::size_t start = 0;
    while (start <= text->size() && !text->empty()) {
      std::size_t comma = text->find(',', start);
      if (comma == std::string::npos) comma = text->size();
      auto token = token_field(json{{"token", text->substr(start, comma - start)}});
      if (!token) return res.error(400, "hide takes event ids (decimal or 0x-hex) separated by commas");
      hide.push_back(*token);
      start = comma + 1;
    }
  }
  res.json(session_.state_json(events, hide));
}

void LiveServer::stream(HttpResponse& res) {
  if (!claim(viewers_, options_.max_viewers)) {
    return res.error(503, "too many viewers (at most " + std::to_string(options_.max_viewers) + ")");
  }
  auto slot = std::make_shared<ViewerSlot>(viewers_);
  wake_clock();
  auto seen = std::make_shared<std::uint64_t>(0);
  res.type = "text/event-stream";
  res.stream = [this, slot, seen](std::string& message) {
    if (stopping_) return false;
    const std::uint64_t frame = frames_->wait_newer(*seen, 1000);
    if (stopping_) return false;
    if (frame == *seen) {
      message = ": still here\n\n";  // finds a viewer that left
    } else {
      message = "event: frame\ndata: " + frames_->changes_json(*seen) + "\n\n";
      *seen = frame;
    }
    return true;
  };
}

void LiveServer::mouse(const HttpRequest& req, HttpResponse& res) {
  auto body = body_object(req, res, {"action", "x", "y"});
  if (!body) return;
  auto action = body->find("action");
  const std::string word = action != body->end() && action->is_string() ? action->get<std::string>() : "";
  LiveSession::MouseAction kind;
  if (word == "down") {
    kind = LiveSession::MouseAction::DOWN;
  } else if (word == "move") {
    kind = LiveSession::MouseAction::MOVE;
  } else if (word == "up") {
    kind = LiveSession::MouseAction::UP;
  } else {
    return res.error(400, "action must be \"down\", \"move\" or \"up\"");
  }
  auto x = number_field(*body, "x");
  auto y = number_field(*body, "y");
  if (kind != LiveSession::MouseAction::UP && (!x || !y)) return res.error(400, "x and y must be numbers");
  if (auto error = session_.mouse(kind, x.value_or(0.0), y.value_or(0.0))) {
    return res.error(error->status, error->message);
  }
  res.json("{}");
}

void LiveServer::variable(const HttpRequest& req, HttpResponse& res) {
  auto body = body_object(req, res, {"token", "value"});
  if (!body) return;
  auto token = token_field(*body);
  if (!token) return res.error(400, "token must be a token number (decimal or 0x-hex)");
  auto value = number_field(*body, "value");
  if (!value) return res.error(400, "value must be a number");
  if (auto error = session_.set_variable(*token, *value)) return res.error(400, error->message);
  res.json("{}");
}

void LiveServer::sim(const HttpRequest& req, HttpResponse& res) {
  auto body = body_object(req, res, {"pause", "step", "speed"});
  if (!body) return;
  std::optional<bool> pause, step;
  if (!optional_bool(*body, "pause", pause, res) || !optional_bool(*body, "step", step, res)) return;
  std::optional<int> speed;
  if (body->contains("speed")) {
    auto number = number_field(*body, "speed");
    if (!number || (*number != 1 && *number != 2 && *number != 4 && *number != 8 && *number != 16)) {
      return res.error(400, "speed must be 1, 2, 4, 8 or 16");
    }
    speed = static_cast<int>(*number);
  }
  if (!pause && !step && !speed) return res.error(400, "expected pause (true/false), step (true) or speed (1..16)");
  // Everything checked: now applied.
  if (speed) session_.set_speed(*speed);
  if (pause) session_.set_paused(*pause);
  if (step && *step) session_.step();
  res.json("{}");
}

void LiveServer::switches(const HttpRequest& req, HttpResponse& res) {
  auto body = body_object(req, res, {"model", "brake", "lights", "light"});
  if (!body) return;
  const std::pair<const char*, LiveSession::Switch> names[] = {{"model", LiveSession::Switch::MODEL},
                                                               {"brake", LiveSession::Switch::BRAKE},
                                                               {"lights", LiveSession::Switch::LIGHTS}};
  std::optional<bool> on[3];
  for (std::size_t i = 0; i < 3; ++i) {
    if (!optional_bool(*body, names[i].first, on[i], res)) return;
  }
  std::optional<AmbientLight> light;
  if (auto field = body->find("light"); field != body->end()) {
    light = field->is_string() ? light_by_name(field->get<std::string>()) : std::nullopt;
    if (!light) return res.error(400, "light must be \"day\", \"dusk\" or \"night\"");
  }
  if (!on[0] && !on[1] && !on[2] && !light) return res.error(400, "expected model, brake, lights or light");
  for (std::size_t i = 0; i < 3; ++i) {
    if (on[i]) session_.set_switch(names[i].second, *on[i]);
  }
  if (light) session_.set_light(*light);
  res.json("{}");
}

void LiveServer::fail(const HttpRequest& req, HttpResponse& res) {
  auto body = body_object(req, res, {"key", "failed"});
  if (!body) return;
  auto key = body->find("key");
  if (key == body->end() || !key->is_string()) return res.error(400, "key must be a failure key such as \"0x14\"");
  std::uint32_t parsed = 0;
  try {
    parsed = parse_failure_key(key->get<std::string>());
  } catch (const HostError& e) {
    return res.error(400, e.what());
  }
  std::optional<bool> failed;
  if (!optional_bool(*body, "failed", failed, res)) return;
  if (!failed) return res.error(400, "failed must be true or false");
  session_.set_failed(parsed, *failed);
  res.json("{}");
}

void LiveServer::record(const HttpRequest& req, HttpResponse& res) {
  auto body = body_object(req, res, {"action"});
  if (!body) return;
  auto action = body->find("action");
  const std::string word = action != body->end() && action->is_string() ? action->get<std::string>() : "";
  if (word == "start") {
    if (auto error = session_.start_recording()) return res.error(409, error->message);
    return res.json("{}");
  }
  if (word == "stop") {
    std::string script;
    if (auto error = session_.stop_recording(script)) return res.error(409, error->message);
    res.type = "text/plain; charset=utf-8";
    res.body = std::move(script);
    return;
  }
  res.error(400, "action must be \"start\" or \"stop\"");
}

void LiveServer::scenario(const HttpRequest& req, HttpResponse& res) {
  auto body = body_object(req, res, {"scenario"});
  if (!body) return;
  auto text = body->find("scenario");
  if (text == body->end() || !text->is_string()) return res.error(400, "scenario must be the scenario's text");
  if (auto error = session_.load_scenario(text->get<std::string>())) return res.error(400, error->message);
  res.json("{}");
}

// The count the stream's claim keeps, so the page can tell a refused stream
// from a stopped server.
void LiveServer::viewers(HttpResponse& res) {
  res.json(json{{"viewers", viewers_.load()}, {"max", options_.max_viewers}}.dump());
}

}  // namespace panelhost::serve
