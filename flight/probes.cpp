/*
 * Turns a `probe` line into a Probe and reads it through a ProbeSource's callbacks, as a number
 * for checks or as a flight.csv cell. parse_probe checks the name, the word count of each kind
 * and, through the source, that the gauge element or aircraft quantity exists, so it fails when
 * the line is read and not when the probe is. probe_value dispatches on the kind at each read.
 * append_probe_cell uses probe_value for every kind except text, which it copies quoted.
 */
#include "probes.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "runtime/values.h"
#include "scenario_words.h"

namespace flight {

namespace {

// The bounds count the words after the first: "probe x var TOKEN 2" has 4, inside var's 3 to 4.
void expect_words(const std::vector<std::string>& w, std::size_t minimum, std::size_t maximum, const char* usage) {
  if (w.size() - 1 < minimum || w.size() - 1 > maximum) throw ScenarioError(std::string("expected: ") + usage);
}

double optional_scale(const std::vector<std::string>& w, std::size_t at) {
  // A missing scale word gives 1.0, so the value is unscaled.
  return w.size() > at ? number(w[at], "scale") : 1.0;
}

}  // namespace

Probe parse_probe(const std::vector<std::string>& w, const ProbeSource& source) {
  // Four words is the least any kind takes: the keyword, a name, a kind and one argument.
  if (w.size() < 4) throw ScenarioError("expected: probe NAME var|value|text|aircraft|count ...");
  Probe p;
  p.name = w[1];
  for (char ch : p.name) {
    if (!(std::isalnum(static_cast<unsigned char>(ch)) || ch == '_')) {
      throw ScenarioError("a probe name is letters, digits and '_': '" + p.name + "'");
    }
  }
  // These are the first three columns of flight.csv, so a probe with one of these names would
  // repeat a header.
  if (p.name == "time_s" || p.name == "update" || p.name == "phase") throw ScenarioError("'" + p.name + "' is taken");
  const std::string& kind = w[2];
  if (kind == "var") {
    expect_words(w, 3, 4, "probe NAME var TOKEN [SCALE]");
    p.kind = Probe::Kind::VAR;
    p.token = token(w[3]);
    p.scale = optional_scale(w, 4);
  } else if (kind == "value" || kind == "text") {
    expect_words(w, 4, kind == "value" ? 5 : 4, "probe NAME value GAUGE INDEX [SCALE] | probe NAME text GAUGE INDEX");
    p.kind = kind == "value" ? Probe::Kind::VALUE : Probe::Kind::TEXT;
    p.gauge = w[3];
    p.index = source.element_index(p.gauge, w[4]);
    // Text allows at most 5 words, so its scale is always 1.0, and probe_value does not use it.
    p.scale = optional_scale(w, 5);
  } else if (kind == "aircraft") {
    expect_words(w, 3, 4, "probe NAME aircraft FIELD [SCALE]");
    p.kind = Probe::Kind::AIRCRAFT;
    p.field = w[3];
    // The result is dropped; the call is there to throw when the field is unknown or there is no
    // aircraft.
    source.aircraft(p.field);
    p.scale = optional_scale(w, 4);
  } else if (kind == "count") {
    expect_words(w, 3, 3, "probe NAME count ID");
    p.kind = Probe::Kind::COUNT;
    p.token = token(w[3]);
  } else {
    throw ScenarioError("expected a probe kind var, value, text, aircraft or count, got '" + kind + "'");
  }
  return p;
}

double probe_value(const Probe& p, const ProbeSource& source) {
  switch (p.kind) {
    case Probe::Kind::VAR:
      return source.var(p.token) * p.scale;
    case Probe::Kind::VALUE:
      return source.element(p.gauge, p.index).value * p.scale;
    case Probe::Kind::TEXT: {
      const std::string& text = source.element(p.gauge, p.index).text;
      char* end = nullptr;
      // strtod skips leading blanks and stops at the first character that is not part of a number,
      // so "  42 %" gives 42; for "--", end stays at the start, and that gives NaN.
      double v = std::strtod(text.c_str(), &end);
      return end != text.c_str() ? v : NAN;
    }
    case Probe::Kind::AIRCRAFT:
      return source.aircraft(p.field) * p.scale;
    case Probe::Kind::COUNT:
      return source.event_count(p.token);
  }
  // Reached by no listed kind; it gives the function a return after the switch.
  return NAN;
}

void append_probe_cell(std::string& out, const Probe& p, const ProbeSource& source) {
  if (p.kind == Probe::Kind::TEXT) {
    out += '"';
    for (char ch : source.element(p.gauge, p.index).text) {
      // A quote inside the text is doubled: he said "hi" becomes "he said ""hi""".
      if (ch == '"') out += '"';
      out += ch;
    }
    out += '"';
    return;
  }
  const double v = probe_value(p, source);
  if (!std::isfinite(v)) {
    out += "NaN";
    return;
  }
  // As panelhost::format_value writes it.
  char text[64];
  // Six significant digits, general form: 0.5 is written "0.5" and 1234567 is written
  // "1.23457e+06".
  const auto written = std::to_chars(text, text + sizeof text, v, std::chars_format::general, 6);
  out.append(text, written.ptr);
}

}  // namespace flight
