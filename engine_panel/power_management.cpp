// Placeholder: the power.management gauge is declared here.
#include "gauge.h"

GaugeHeader power_management_gauge = {
    .version = 700,
    .name = "power.management",
    .size_mm = 100,
};
