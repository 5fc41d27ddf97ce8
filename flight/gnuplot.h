// Running gnuplot on scripts in a folder: one process per script, all at
// once, without a shell (folder and file names never pass through a command
// interpreter). A report's pictures are drawn side by side this way: each
// picture's script stands alone, and gnuplot's start-up and drawing on one
// core was most of the time a report added.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace flight {

// Runs `gnuplot SCRIPT` in `folder` for every script (names relative to the
// folder) and waits for all of them. Throws std::runtime_error with one line,
// for the first script in the list that failed: "gnuplot failed on PATH:
// gnuplot's last error line", or that gnuplot is not installed.
void run_gnuplot(const std::filesystem::path& folder, const std::vector<std::string>& scripts);

}  // namespace flight
