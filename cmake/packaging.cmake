# What `cmake --install` puts where, and the host's Debian package.
#
# The Windows build installs the gauge package (tools/package.sh zips it):
#   gauges/engine_panel.gau, gauges/autopilot_panel.gau, INSTALL.txt,
#   panel_cfg_excerpt.txt, LICENSE.txt, pictures/panel_day.png
#   (and pictures/panel_night.png once docs/panel_night.png exists).
# The native build installs the host in a standard prefix layout:
#   bin/panelhost
#   lib/panelhost/panelhost_serve.so          the live server, opened by `serve`
#   lib/panelhost/<module>/<module>.so, .rc, artwork/   the native modules
#   share/panelhost/panels/turboprop/         the default panel and its background
#   share/panelhost/scenarios/                scenario flights and panel scripts
#   share/doc/panelhost/                      README, LICENSE, the pictures
#   share/man/man1/panelhost.1                the manual (docs/panelhost.1)
#   share/bash-completion/completions/panelhost   the bash completion
# The paths are fixed, not GNUInstallDirs': an installed panelhost finds its
# library, panel and modules from its own place (bin/../lib/panelhost,
# bin/../share/panelhost), whatever the prefix.

if(WIN32)
  # The default panel's gauge lines, in INSTALL.txt and alone: one source.
  file(STRINGS ${CMAKE_SOURCE_DIR}/panels/turboprop/panel.cfg PANEL_CFG_GAUGE_LINES REGEX "^gauge[0-9]+=")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/panels/turboprop/panel.cfg)
  list(JOIN PANEL_CFG_GAUGE_LINES "\r\n" PANEL_CFG_GAUGE_LINES)
  # Read on Windows: every text with CRLF line ends.
  set(package_dir ${CMAKE_BINARY_DIR}/gauge_package)
  configure_file(${CMAKE_SOURCE_DIR}/packaging/INSTALL.txt.in ${package_dir}/INSTALL.txt @ONLY NEWLINE_STYLE CRLF)
  configure_file(${CMAKE_SOURCE_DIR}/packaging/panel_cfg_excerpt.txt.in ${package_dir}/panel_cfg_excerpt.txt @ONLY
                 NEWLINE_STYLE CRLF)
  configure_file(${CMAKE_SOURCE_DIR}/LICENSE ${package_dir}/LICENSE.txt @ONLY NEWLINE_STYLE CRLF)
  install(FILES $<TARGET_FILE:engine_panel> $<TARGET_FILE:autopilot_panel> DESTINATION gauges)
  install(FILES ${package_dir}/INSTALL.txt ${package_dir}/panel_cfg_excerpt.txt ${package_dir}/LICENSE.txt
          DESTINATION .)
  install(FILES ${CMAKE_SOURCE_DIR}/docs/panel_cruise.png DESTINATION pictures RENAME panel_day.png)
  # The panel by night, once docs/panel_night.png exists (looked for again at
  # every build, so adding the picture needs no new configure).
  file(GLOB night_picture CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/docs/panel_night.png)
  if(night_picture)
    install(FILES ${night_picture} DESTINATION pictures)
  endif()
  return()
endif()

if(NOT PANEL_BUILD_HOST)
  return()
endif()

install(TARGETS panelhost RUNTIME DESTINATION bin)
install(TARGETS panelhost_serve_module LIBRARY DESTINATION lib/panelhost)
foreach(module engine_panel autopilot_panel)
  # A native module finds its artwork through the resource script beside it.
  install(TARGETS ${module} LIBRARY DESTINATION lib/panelhost/${module})
  install(FILES ${CMAKE_BINARY_DIR}/${module}/${module}.rc DESTINATION lib/panelhost/${module})
  install(DIRECTORY ${CMAKE_BINARY_DIR}/${module}/artwork DESTINATION lib/panelhost/${module})
endforeach()
install(DIRECTORY ${CMAKE_BINARY_DIR}/panels/turboprop DESTINATION share/panelhost/panels)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/scenarios/ DESTINATION share/panelhost/scenarios
        FILES_MATCHING PATTERN "*.scenario" PATTERN "*.panel")
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/LICENSE DESTINATION share/doc/panelhost)
install(FILES ${CMAKE_SOURCE_DIR}/docs/panelhost.1 DESTINATION share/man/man1)
install(FILES ${CMAKE_SOURCE_DIR}/tools/completion/panelhost.bash DESTINATION share/bash-completion/completions
        RENAME panelhost)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/docs/ DESTINATION share/doc/panelhost/docs FILES_MATCHING PATTERN "*.png")

# cpack -G DEB in the build: dist/panelhost_VERSION_amd64.deb (tools/package.sh).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME panelhost)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "the project's authors")
set(CPACK_PACKAGE_CONTACT "the project's authors")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PANEL_PRODUCT_NAME}: panel host for twin-turboprop gauge modules")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "Loads the engine and autopilot gauge modules (native, or the shipped 32-bit Windows .gau files run in an "
  "emulated x86), feeds them a simulated twin-turboprop, draws the panel, flies scenario scripts into a report "
  "and serves the panel live to a browser on loopback.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
# The shared libraries it links (cairo, libpng, zlib, the HTTP library, the
# C++ runtime) as dpkg-shlibdeps finds them; by hand, the x86 emulator it
# opens with dlopen (host/emu) and the fonts it draws with by name.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libunicorn2, fonts-dejavu-core, fonts-dseg")
# The flight report's plots.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gnuplot-nox")
set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_BINARY_DIR}/dist)
include(CPack)
