# Cross-compiling the gauge modules as 32-bit Windows DLLs with Debian's mingw-w64.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER i686-w64-mingw32-gcc)
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++)
set(CMAKE_RC_COMPILER i686-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/i686-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

# The code a .gau runs and the arithmetic it does:
#  -march=i586          any Pentium-class processor with an x87: no CMOV, FCMOV,
#                       FCOMI/FUCOMI, MMX or SSE (tools/check_i586.sh checks the
#                       shipped files);
#  -mfpmath=387         all floating-point arithmetic on the x87. The module runs
#                       it at 53-bit precision, round to nearest, whatever the
#                       host left in the control word (framework/host_entry.h),
#                       so every operation rounds as a 64-bit real does;
#  -ffloat-store        every named double is rounded to a 64-bit real when it
#                       is stored, so the x87's wider exponent range lives at
#                       most inside one expression (GCC 12 offers
#                       -fexcess-precision=standard for C only);
#  -ffp-contract=off    no multiply and add fused into one rounding;
#  -fno-exceptions -fno-asynchronous-unwind-tables -fno-unwind-tables
#                       no .eh_frame: a module links without the start-up
#                       code that would register the unwind tables, throws
#                       nothing and is unwound by nobody, so they were dead
#                       weight (5.8 KB of the engine module).
# Applied by the top-level CMakeLists.txt as compile options, so that they hold
# in a build folder configured before they changed too.
set(PANEL_X87_FLAGS -march=i586 -mtune=generic -mfpmath=387 -ffloat-store -ffp-contract=off
  -fno-exceptions -fno-asynchronous-unwind-tables -fno-unwind-tables)
