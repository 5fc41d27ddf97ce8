// Snapshots: the panel captured at a moment of the flight, then drawn and
// written to NAME.png on a thread of its own while the flight goes on; at
// most a few at once, and the first that could not be written is the
// scenario's error, at the line that took it.
#include <algorithm>
#include <cstdio>
#include <sstream>
#include <system_error>

#include "runner.h"

#include "runtime/meanings.h"
#include "runtime/output_file.h"
#include "script/script.h"

namespace flight {

namespace {

// Snapshots pending at once at most; the next waits for the oldest. A
// pending snapshot holds its thread and its moment (a few kilobytes); the
// scene draws and encodes a few at once.
constexpr std::size_t MAX_PENDING_SNAPSHOTS = 8;

}  // namespace

void Runner::snapshot_command(const Words& w) {
  const std::string& name = w[1];
  if (!is_simple_name(name, "_-")) {
    throw ScenarioError("a snapshot name is letters, digits, '_' and '-': '" + name + "'");
  }
  const auto file = options_.output / (name + ".png");
  // What stands at the name is looked at here, so that the flight stops at
  // this line when no picture could ever be written there.
  panelhost::check_output_path(file, "picture");
  // The panel as it stands now, drawn and written on a thread of its own
  // while the flight goes on.
  auto shot = std::make_unique<PendingSnapshot>();
  shot->failure = where();
  if (pending_.size() >= MAX_PENDING_SNAPSHOTS) wait_for(*pending_[pending_.size() - MAX_PENDING_SNAPSHOTS]);
  auto moment = std::make_shared<const panelhost::PanelMoment>(scene().capture());
  PendingSnapshot* job = shot.get();
  const PanelScene* picture = scene_.get();
  auto write = [job, picture, moment, file] {
    try {
      picture->write_png(file, *moment);
    } catch (const std::exception& e) {
      job->failure += e.what();
      job->failed.store(true, std::memory_order_release);
    }
  };
  try {
    shot->thread = std::thread(write);
  } catch (const std::system_error&) {
    write();  // no thread to be had: written here and now
  }
  pending_.push_back(std::move(shot));
  // The lights the flight goes into later are prepared beside this first
  // picture's drawing, not on the way to their own first picture (the
  // night's took 20 ms at the end of the demonstration flight).
  if (snapshots_.empty()) {
    for (const panelhost::AmbientLight light : lights_ahead_) {
      if (light != scene().light()) scene().prepare_light(light);
    }
  }
  snapshots_.push_back({name + ".png", w.size() > 2 ? join_words(w, 2) : name, seconds()});
  if (out_) std::fprintf(out_, "[%7.1f s] snapshot %s\n", seconds(), file.string().c_str());
}

std::vector<panelhost::AmbientLight> Runner::lights_named(const std::string& text) {
  std::vector<panelhost::AmbientLight> lights;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    Words words;
    try {
      words = panelhost::split_script_words(line);
    } catch (const std::runtime_error&) {
      continue;  // the line's error is reported when it is run
    }
    if (words.size() < 2 || words[0] != "light") continue;
    const auto light = panelhost::light_by_name(words[1]);
    if (light && std::find(lights.begin(), lights.end(), *light) == lights.end()) lights.push_back(*light);
  }
  return lights;
}

void Runner::end_threads() {
  finish_snapshots();
  if (scene_) scene_->end_preparations();
}

bool Runner::snapshot_failed() const {
  for (const auto& shot : pending_) {
    if (shot->failed.load(std::memory_order_acquire)) return true;
  }
  return false;
}

void Runner::wait_for(PendingSnapshot& shot) {
  if (shot.thread.joinable()) shot.thread.join();
}

// Waits for every snapshot; the first that could not be written, in the
// scenario's order, as its error line (empty when all were written).
std::string Runner::finish_snapshots() {
  std::string failure;
  for (auto& shot : pending_) {
    wait_for(*shot);
    if (shot->failed && failure.empty()) failure = shot->failure;
  }
  pending_.clear();
  return failure;
}

}  // namespace flight
