// Placeholder: the starters gauge is declared here.
#include "gauge.h"

GaugeHeader starters_gauge = {
    .version = 700,
    .name = "starters",
    .size_mm = 100,
};
