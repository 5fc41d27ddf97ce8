// Small functions that a compiler for a processor newer than the i586 writes
// with instructions the i586 lacks: comparisons of reals (FCOMI, FCMOV on a
// P6), branch-free integer selects (CMOV) and arithmetic on reals (SSE when
// the target has it).
double larger(double a, double b) { return a > b ? a : b; }

int clamped(int value, int low, int high) { return value < low ? low : value > high ? high : value; }

double percent(double fraction) { return fraction * 100.0; }
