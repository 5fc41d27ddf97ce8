// Placeholder: the proprpm2 gauge is declared here.
#include "gauge.h"

GaugeHeader proprpm2_gauge = {
    .version = 700,
    .name = "proprpm2",
    .size_mm = 100,
};
