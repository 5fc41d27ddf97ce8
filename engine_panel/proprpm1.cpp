// Placeholder: the proprpm1 gauge is declared here.
#include "gauge.h"

GaugeHeader proprpm1_gauge = {
    .version = 700,
    .name = "proprpm1",
    .size_mm = 100,
};
