// Placeholder: the torque2 gauge is declared here.
#include "gauge.h"

GaugeHeader torque2_gauge = {
    .version = 700,
    .name = "torque2",
    .size_mm = 100,
};
