# The project's version, from project(VERSION) alone: a header for the host's
# `panelhost --version` and `inspect`, and the defines of the Windows modules'
# version resources (cmake/module_version.rc). Nothing else spells the number.
set(PANEL_PRODUCT_NAME "Turboprop Gauges")
set(PANEL_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
configure_file(${CMAKE_CURRENT_LIST_DIR}/panel_version.h.in ${PANEL_GENERATED_DIR}/panel_version.h @ONLY)

# The header, for the targets that print the version.
add_library(panel_version INTERFACE)
target_include_directories(panel_version INTERFACE ${PANEL_GENERATED_DIR})
