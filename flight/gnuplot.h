// Running gnuplot on scripts in a folder: a process per script, all at once,
// without a shell (folder and file names never pass through a command
// interpreter). The report draws its key-event picture this way beside its
// other pictures (report.cpp).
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
