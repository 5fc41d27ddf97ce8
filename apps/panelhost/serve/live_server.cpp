#include "live_server.h"

#include <httplib.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <optional>

#include "frame_tiles.h"
#include "web_files.h"

namespace panelhost::serve {

namespace {

using nlohmann::json;
namespace fs = std::filesystem;

constexpr auto TICK = std::chrono::microseconds(1000000 / 18);

void answer_json(httplib::Response& res, const std::string& body, int status = 200) {
  res.status = status;
  res.set_header("Cache-Control", "no-store");
  res.set_content(body, "application/json");
}

void refuse(httplib::Response& res, const std::string& message, int status = 400) {
  answer_json(res, json{{"error", message}}.dump(-1, ' ', false, json::error_handler_t::replace), status);
}

// The request's JSON object, or a 400 already answered.
std::optional<json> body_object(const httplib::Request& req, httplib::Response& res, std::size_t limit) {
  if (req.body.size() > limit) {
    refuse(res, "the body is larger than " + std::to_string(limit) + " bytes", 413);
    return std::nullopt;
  }
  json body = json::parse(req.body, nullptr, false);
  if (body.is_discarded()) {
    refuse(res, "the body is not valid JSON");
    return std::nullopt;
  }
  if (!body.is_object()) {
    refuse(res, "the body must be a JSON object");
    return std::nullopt;
  }
  return body;
}

std::optional<double> number_field(const json& body, const char* name) {
  auto it = body.find(name);
  if (it == body.end() || !it->is_number()) return std::nullopt;
  return it->get<double>();
}

// A token as a JSON number or as a decimal or 0x-hex string.
std::optional<std::uint32_t> token_field(const json& body) {
  auto it = body.find("token");
  if (it == body.end()) return std::nullopt;
  if (it->is_number_unsigned() && it->get<std::uint64_t>() <= 0xFFFFFFFFu) {
    return static_cast<std::uint32_t>(it->get<std::uint64_t>());
  }
  if (!it->is_string()) return std::nullopt;
  const std::string text = it->get<std::string>();
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  const std::string digits = hex ? text.substr(2) : text;
  if (digits.empty() || digits.size() > 10) return std::nullopt;
  for (char c : digits) {
    if (!(hex ? std::isxdigit(static_cast<unsigned char>(c)) : std::isdigit(static_cast<unsigned char>(c)))) {
      return std::nullopt;
    }
  }
  const unsigned long long value = std::strtoull(digits.c_str(), nullptr, hex ? 16 : 10);
  if (value > 0xFFFFFFFFull) return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

std::optional<bool> bool_field(const json& body, const char* name) {
  auto it = body.find(name);
  if (it == body.end() || !it->is_boolean()) return std::nullopt;
  return it->get<bool>();
}

// Counts a viewer for as long as its stream lasts.
struct ViewerSlot {
  std::atomic<int>& count;
  explicit ViewerSlot(std::atomic<int>& c) : count(c) { ++count; }
  ~ViewerSlot() { --count; }
};

}  // namespace

LiveServer::LiveServer(LiveSession& session, const ServerOptions& options)
    : session_(session),
      options_(options),
      http_(std::make_unique<httplib::Server>()),
      frames_(std::make_unique<FrameTiles>(session.width(), session.height())) {
  // Few threads: the viewers' streams and a handful of requests.
  const auto threads = static_cast<std::size_t>(options_.max_viewers + 4);
  http_->new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
  http_->set_payload_max_length(std::max(options_.max_body, options_.max_scenario_body));
  http_->set_keep_alive_timeout(2);
  http_->set_read_timeout(5);
  http_->set_write_timeout(5);
  routes();
}

LiveServer::~LiveServer() { stop(); }

int LiveServer::bind() {
  int port = options_.port;
  if (port == 0) {
    port = http_->bind_to_any_port(options_.bind);
    if (port < 0) throw HostError("cannot listen on " + options_.bind);
  } else if (!http_->bind_to_port(options_.bind, port)) {
    throw HostError("cannot listen on " + options_.bind + " port " + std::to_string(port) +
                    " (in use, or not an address of this machine)");
  }
  return port;
}

void LiveServer::clock() {
  auto next = std::chrono::steady_clock::now();
  while (running_) {
    if (stopping_) {
      // Until the server has stopped: a stop that came before it was
      // listening would otherwise be lost.
      http_->stop();
    } else {
      session_.tick();
      session_.draw(frames_->canvas());
      frames_->publish(session_.update_count());
    }
    next += TICK;
    const auto now = std::chrono::steady_clock::now();
    // Behind by more than a tick: start afresh rather than catch up.
    if (next < now) next = now;
    std::this_thread::sleep_until(next);
  }
}

void LiveServer::run() {
  running_ = true;
  // The first frame before anyone asks.
  session_.draw(frames_->canvas());
  frames_->publish(session_.update_count());
  std::thread clock_thread([this] { clock(); });
  http_->listen_after_bind();
  running_ = false;
  frames_->wake_all();
  clock_thread.join();
}

void LiveServer::stop() {
  stopping_ = true;
  if (frames_) frames_->wake_all();
  if (http_) http_->stop();
}

void LiveServer::routes() {
  httplib::Server& http = *http_;

  http.Get(R"(/(|index\.html|app\.js|style\.css))", [](const httplib::Request& req, httplib::Response& res) {
    const WebFile* file = find_web_file(req.path);
    if (file == nullptr) {
      res.status = 404;
      return;
    }
    res.set_content(reinterpret_cast<const char*>(file->data), file->size, std::string(file->type).c_str());
  });

  http.Get("/frame.png", [this](const httplib::Request&, httplib::Response& res) {
    res.set_header("Cache-Control", "no-store");
    res.set_content(frames_->whole_png(), "image/png");
  });

  http.Get("/api/state", [this](const httplib::Request& req, httplib::Response& res) {
    std::size_t events = 40;
    std::vector<std::uint32_t> hide;
    if (req.has_param("events")) {
      const std::string text = req.get_param_value("events");
      char* end = nullptr;
      const long n = std::strtol(text.c_str(), &end, 10);
      if (text.empty() || *end != '\0' || n < 0 || n > 1000) return refuse(res, "events takes 0 to 1000");
      events = static_cast<std::size_t>(n);
    }
    if (req.has_param("hide")) {
      const std::string text = req.get_param_value("hide");
      std::size_t start = 0;
      while (start <= text.size() && !text.empty()) {
        std::size_t comma = text.find(',', start);
        if (comma == std::string::npos) comma = text.size();
        auto token = token_field(json{{"token", text.substr(start, comma - start)}});
        if (!token) return refuse(res, "hide takes event ids (decimal or 0x-hex) separated by commas");
        hide.push_back(*token);
        start = comma + 1;
      }
    }
    answer_json(res, session_.state_json(events, hide));
  });

  http.Get("/api/elements",
           [this](const httplib::Request&, httplib::Response& res) { answer_json(res, session_.elements_json()); });

  http.Get("/api/stream", [this](const httplib::Request&, httplib::Response& res) {
    if (viewers_.load() >= options_.max_viewers) {
      return refuse(res, "too many viewers (at most " + std::to_string(options_.max_viewers) + ")", 503);
    }
    auto slot = std::make_shared<ViewerSlot>(viewers_);
    auto seen = std::make_shared<std::uint64_t>(0);
    res.set_header("Cache-Control", "no-store");
    res.set_chunked_content_provider("text/event-stream", [this, slot, seen](std::size_t, httplib::DataSink& sink) {
      if (stopping_) return false;
      const std::uint64_t frame = frames_->wait_newer(*seen, 1000);
      if (stopping_) return false;
      std::string message;
      if (frame == *seen) {
        message = ": still here\n\n";  // finds a viewer that left
      } else {
        message = "event: frame\ndata: " + frames_->changes_json(*seen) + "\n\n";
        *seen = frame;
      }
      return sink.write(message.data(), message.size());
    });
  });

  http.Post("/api/mouse", [this](const httplib::Request& req, httplib::Response& res) {
    auto body = body_object(req, res, options_.max_body);
    if (!body) return;
    auto action = body->find("action");
    if (action == body->end() || !action->is_string())
      return refuse(res, "action must be \"down\", \"move\" or \"up\"");
    const std::string word = action->get<std::string>();
    LiveSession::MouseAction kind;
    if (word == "down") {
      kind = LiveSession::MouseAction::DOWN;
    } else if (word == "move") {
      kind = LiveSession::MouseAction::MOVE;
    } else if (word == "up") {
      kind = LiveSession::MouseAction::UP;
    } else {
      return refuse(res, "action must be \"down\", \"move\" or \"up\"");
    }
    auto x = number_field(*body, "x");
    auto y = number_field(*body, "y");
    if (kind != LiveSession::MouseAction::UP && (!x || !y)) return refuse(res, "x and y must be numbers");
    if (auto error = session_.mouse(kind, x.value_or(0.0), y.value_or(0.0))) return refuse(res, error->message);
    answer_json(res, "{}");
  });

  http.Post("/api/var", [this](const httplib::Request& req, httplib::Response& res) {
    auto body = body_object(req, res, options_.max_body);
    if (!body) return;
    auto token = token_field(*body);
    if (!token) return refuse(res, "token must be a token number (decimal or 0x-hex)");
    auto value = number_field(*body, "value");
    if (!value) return refuse(res, "value must be a number");
    if (auto error = session_.set_variable(*token, *value)) return refuse(res, error->message);
    answer_json(res, "{}");
  });

  http.Post("/api/sim", [this](const httplib::Request& req, httplib::Response& res) {
    auto body = body_object(req, res, options_.max_body);
    if (!body) return;
    auto pause = bool_field(*body, "pause");
    auto step = bool_field(*body, "step");
    auto speed = number_field(*body, "speed");
    if (!pause && !step && !speed) return refuse(res, "expected pause (true/false), step (true) or speed (1..16)");
    if (speed) {
      if (*speed != std::floor(*speed) || *speed < 1 || *speed > 16)
        return refuse(res, "speed must be 1, 2, 4, 8 or 16");
      if (auto error = session_.set_speed(static_cast<int>(*speed))) return refuse(res, error->message);
    }
    if (pause) session_.set_paused(*pause);
    if (step && *step) session_.step();
    answer_json(res, "{}");
  });

  http.Post("/api/switch", [this](const httplib::Request& req, httplib::Response& res) {
    auto body = body_object(req, res, options_.max_body);
    if (!body) return;
    const std::pair<const char*, LiveSession::Switch> names[] = {{"model", LiveSession::Switch::MODEL},
                                                                 {"brake", LiveSession::Switch::BRAKE},
                                                                 {"lights", LiveSession::Switch::LIGHTS}};
    for (auto [name, which] : names) {
      if (body->contains(name)) {
        auto on = bool_field(*body, name);
        if (!on) return refuse(res, std::string(name) + " must be true or false");
        session_.set_switch(which, *on);
        return answer_json(res, "{}");
      }
    }
    refuse(res, "expected model, brake or lights");
  });

  http.Post("/api/record", [this](const httplib::Request& req, httplib::Response& res) {
    auto body = body_object(req, res, options_.max_body);
    if (!body) return;
    auto action = body->find("action");
    const std::string word = action != body->end() && action->is_string() ? action->get<std::string>() : "";
    if (word == "start") {
      session_.start_recording();
      return answer_json(res, "{}");
    }
    if (word == "stop") {
      res.set_header("Cache-Control", "no-store");
      res.set_content(session_.stop_recording(), "text/plain; charset=utf-8");
      return;
    }
    refuse(res, "action must be \"start\" or \"stop\"");
  });

  http.Post("/api/scenario", [this](const httplib::Request& req, httplib::Response& res) {
    auto body = body_object(req, res, options_.max_scenario_body);
    if (!body) return;
    auto text = body->find("scenario");
    if (text == body->end() || !text->is_string()) return refuse(res, "scenario must be the scenario's text");
    if (auto error = session_.load_scenario(text->get<std::string>())) return refuse(res, error->message);
    answer_json(res, "{}");
  });

  http.Get("/api/viewers", [this](const httplib::Request&, httplib::Response& res) {
    answer_json(res, json{{"viewers", viewers_.load()}, {"max", options_.max_viewers}}.dump());
  });

  // Anything else: not found, with a short reason and nothing read from disk.
  http.set_error_handler([](const httplib::Request&, httplib::Response& res) {
    if (res.body.empty()) {
      res.set_content(res.status == 413 ? "request body too large\n" : "not found\n", "text/plain");
    }
  });
  http.set_default_headers({{"X-Content-Type-Options", "nosniff"}, {"Referrer-Policy", "no-referrer"}});
}

// ---------------------------------------------------------------------------
// The command

namespace {

std::optional<double> real(const std::string& text) {
  if (text.empty()) return std::nullopt;
  char* end = nullptr;
  errno = 0;
  const double value = std::strtod(text.c_str(), &end);
  if (*end != '\0' || errno == ERANGE || !std::isfinite(value)) return std::nullopt;
  return value;
}

fs::path executable_folder() {
  std::error_code error;
  const fs::path self = fs::read_symlink("/proc/self/exe", error);
  return error ? fs::path(".") : self.parent_path();
}

}  // namespace

int serve_command(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
  SessionOptions session;
  ServerOptions server;
  std::string panel_cfg;
  auto usage = [&](const std::string& message) {
    std::fprintf(err, "panelhost: serve: %s (try 'panelhost help')\n", message.c_str());
    return 2;
  };
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& option = args[i];
    auto value = [&]() -> std::optional<std::string> {
      if (i + 1 >= args.size()) return std::nullopt;
      return args[++i];
    };
    if (option == "--panel" || option == "--gauges" || option == "--port" || option == "--bind") {
      auto text = value();
      if (!text) return usage(option + " needs a value");
      if (option == "--panel") {
        panel_cfg = *text;
      } else if (option == "--gauges") {
        session.gauge_folders.emplace_back(*text);
      } else if (option == "--bind") {
        if (text->empty()) return usage("--bind needs an address");
        server.bind = *text;
      } else {
        auto port = real(*text);
        if (!port || *port != std::floor(*port) || *port < 0 || *port > 65535) {
          return usage("--port takes a port number from 0 to 65535, not '" + *text + "'");
        }
        server.port = static_cast<int>(*port);
      }
    } else if (option == "--aircraft") {
      auto kind = value();
      if (kind == "cold") {
        session.aircraft.kind = AircraftStart::COLD;
      } else if (kind == "running") {
        session.aircraft.kind = AircraftStart::RUNNING;
      } else if (kind == "flight") {
        auto altitude = i + 1 < args.size() ? real(args[++i]) : std::nullopt;
        auto speed = i + 1 < args.size() ? real(args[++i]) : std::nullopt;
        if (!altitude || !speed || *altitude < -1000 || *altitude > 40000 || *speed < 60 || *speed > 400) {
          return usage("--aircraft flight takes ALT (feet, -1000..40000) and IAS (knots, 60..400)");
        }
        session.aircraft = {AircraftStart::FLIGHT, *altitude, *speed};
      } else {
        return usage("--aircraft takes cold, running or flight ALT IAS");
      }
    } else {
      return usage("unknown option '" + option + "'");
    }
  }
  // The default panel, as the build lays it out beside the command.
  const fs::path here = executable_folder();
  if (panel_cfg.empty()) {
    session.panel_cfg = here / ".." / "panels" / "turboprop" / "panel.cfg";
    session.panel_name = "turboprop";
    if (session.gauge_folders.empty() && std::getenv("PANELHOST_MODULE_PATH") == nullptr) {
      session.gauge_folders = {here / ".." / "engine_panel", here / ".." / "autopilot_panel"};
    }
  } else {
    session.panel_cfg = panel_cfg;
    std::error_code error;
    const fs::path absolute = fs::absolute(panel_cfg, error);
    session.panel_name = "\"" + (error ? panel_cfg : absolute.lexically_normal().string()) + "\"";
  }
  session.panel_cfg = session.panel_cfg.lexically_normal();

  // Ctrl-C and SIGTERM are taken by a watcher thread, not by whatever thread
  // they happen to land on.
  sigset_t stop_signals, previous;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, &previous);
  struct RestoreMask {
    sigset_t mask;
    ~RestoreMask() { pthread_sigmask(SIG_SETMASK, &mask, nullptr); }
  } restore{previous};

  LiveSession live(session);
  LiveServer http(live, server);
  const int port = http.bind();
  const bool loopback = server.bind == "127.0.0.1" || server.bind == "localhost" || server.bind == "::1";
  if (!loopback) {
    std::fprintf(err,
                 "panelhost: warning: serving on %s, not only this machine: anyone who reaches this address "
                 "can operate the panel\n",
                 server.bind.c_str());
  }
  const std::string host = server.bind.find(':') != std::string::npos ? "[" + server.bind + "]" : server.bind;
  std::fprintf(out, "panelhost: live panel %s (%d x %d) at http://%s:%d/ (Ctrl-C stops)\n",
               session.panel_cfg.string().c_str(), live.width(), live.height(), host.c_str(), port);
  std::fflush(out);

  std::atomic<bool> done{false};
  std::thread watcher([&] {
    const timespec wait = {0, 200 * 1000 * 1000};
    while (!done) {
      if (sigtimedwait(&stop_signals, nullptr, &wait) > 0) {
        http.stop();
        break;
      }
    }
  });
  http.run();
  done = true;
  watcher.join();
  std::fprintf(out, "panelhost: stopped after %llu updates\n", static_cast<unsigned long long>(live.update_count()));
  return 0;
}

}  // namespace panelhost::serve
