// Placeholder: the torque1 gauge is declared here.
#include "gauge.h"

GaugeHeader torque1_gauge = {
    .version = 700,
    .name = "torque1",
    .size_mm = 100,
};
