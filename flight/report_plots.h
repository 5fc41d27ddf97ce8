// The report's pictures, drawn by gnuplot from the flight's data files.
// Private to flight/: write_report (report.h) is the way in.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "report.h"

namespace flight {

// The probes shown as strips in the picture of the modes over the whole
// flight: every numeric probe the quantity table knows as a mode, hold or
// lamp. Empty: no such picture.
std::vector<std::string> mode_probes(const ReportContent& content);

// Draws the report's pictures in `folder` (which holds flight.csv and
// events.csv) and writes plots.gp, their script. Throws std::runtime_error
// with one line when gnuplot is missing or fails; no picture is left half
// drawn.
void draw_report_pictures(const std::filesystem::path& folder, const ReportContent& content);

}  // namespace flight
