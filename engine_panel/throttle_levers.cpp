// Placeholder: the throttle.levers gauge is declared here.
#include "gauge.h"

GaugeHeader throttle_levers_gauge = {
    .version = 700,
    .name = "throttle.levers",
    .size_mm = 100,
};
