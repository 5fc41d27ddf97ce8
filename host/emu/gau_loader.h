// Lets a panel load 32-bit Windows gauge modules (.gau), run by emulation
// (EmulatedCode). A panel loads native modules by itself; whoever makes a
// panel that may meet a .gau registers this loader on it first (the panel
// scene, the panel scripts, the tests and tools that load .gau files).
#pragma once

namespace panelhost {

class Panel;

void register_gau_loader(Panel& panel);

}  // namespace panelhost
