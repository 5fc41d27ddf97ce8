# A gauge module's bitmaps, listed by its resource script <module>/<module>.rc.
#
# Natively the artwork tool draws them into <build>/<module>/artwork/ and the
# script is copied beside the module, where the host finds both.
#
# For Windows the bitmaps are compiled into the .gau with windres. The
# cross build cannot run what it compiles, so it builds this same source tree
# natively in <build>/native-artwork (framework, modules and artwork tool
# only; no host, no tests) and takes the bitmaps from there.

# The BMP files a resource script names, relative to its folder.
function(resource_script_files script out)
  file(STRINGS ${script} lines REGEX "^[ \t]*(0[xX][0-9A-Fa-f]+|[0-9]+)[ \t]+BITMAP")
  set(files)
  foreach(line ${lines})
    string(REGEX REPLACE ".*BITMAP[ \t]+\"([^\"]+)\".*" "\\1" file "${line}")
    list(APPEND files ${file})
  endforeach()
  set(${out} ${files} PARENT_SCOPE)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${script})
endfunction()

if(WIN32)
  include(ExternalProject)
  set(NATIVE_ARTWORK_DIR ${CMAKE_BINARY_DIR}/native-artwork)
  set(native_outputs)
  foreach(module engine_panel autopilot_panel)
    resource_script_files(${CMAKE_SOURCE_DIR}/${module}/${module}.rc files)
    foreach(file ${files})
      list(APPEND native_outputs ${NATIVE_ARTWORK_DIR}/${module}/${file})
    endforeach()
    list(APPEND native_outputs ${NATIVE_ARTWORK_DIR}/${module}/${module}.rc)
  endforeach()
  ExternalProject_Add(native_artwork
    SOURCE_DIR ${CMAKE_SOURCE_DIR}
    BINARY_DIR ${NATIVE_ARTWORK_DIR}
    CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release -DPANEL_BUILD_HOST=OFF
    INSTALL_COMMAND ""
    BUILD_ALWAYS TRUE
    BUILD_BYPRODUCTS ${native_outputs})
endif()

function(add_module_artwork module)
  set(script ${CMAKE_SOURCE_DIR}/${module}/${module}.rc)
  resource_script_files(${script} files)
  if(WIN32)
    set(art_dir ${NATIVE_ARTWORK_DIR}/${module})
    set(bitmaps)
    foreach(file ${files})
      list(APPEND bitmaps ${art_dir}/${file})
    endforeach()
    set(object ${CMAKE_CURRENT_BINARY_DIR}/${module}_bitmaps.o)
    add_custom_command(
      OUTPUT ${object}
      COMMAND ${CMAKE_RC_COMPILER} -O coff -i ${module}.rc -o ${object}
      WORKING_DIRECTORY ${art_dir}
      DEPENDS native_artwork ${bitmaps} ${art_dir}/${module}.rc
      COMMENT "Compiling the ${module} bitmaps into resources"
      VERBATIM)
    set_source_files_properties(${object} PROPERTIES EXTERNAL_OBJECT TRUE GENERATED TRUE)
    target_sources(${module} PRIVATE ${object})
  else()
    set(out_dir ${CMAKE_CURRENT_BINARY_DIR})
    set(outputs ${out_dir}/${module}.rc)
    foreach(file ${files})
      list(APPEND outputs ${out_dir}/${file})
    endforeach()
    add_custom_command(
      OUTPUT ${outputs}
      COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0
              $<TARGET_FILE:panel_artwork> module $<TARGET_FILE:${module}> ${script} ${out_dir}
      COMMAND ${CMAKE_COMMAND} -E copy ${script} ${out_dir}/${module}.rc
      DEPENDS panel_artwork ${module} ${script}
      COMMENT "Drawing the ${module} bitmaps"
      VERBATIM)
    add_custom_target(${module}_artwork ALL DEPENDS ${outputs})
  endif()
endfunction()

# The module's version resource (<module>/<module>_version.rc, which includes
# cmake/module_version.rc) compiled into the .gau beside its bitmaps. Natively
# there is nothing to do: the host reads the version from the .gau only.
function(add_module_version module)
  if(NOT WIN32)
    return()
  endif()
  set(script ${CMAKE_SOURCE_DIR}/${module}/${module}_version.rc)
  set(object ${CMAKE_CURRENT_BINARY_DIR}/${module}_version.o)
  add_custom_command(
    OUTPUT ${object}
    COMMAND ${CMAKE_RC_COMPILER} -O coff -I ${PANEL_GENERATED_DIR} -I ${CMAKE_SOURCE_DIR}/cmake -i ${script} -o ${object}
    DEPENDS ${script} ${CMAKE_SOURCE_DIR}/cmake/module_version.rc ${PANEL_GENERATED_DIR}/panel_version.h
    COMMENT "Compiling the ${module} version resource"
    VERBATIM)
  set_source_files_properties(${object} PROPERTIES EXTERNAL_OBJECT TRUE GENERATED TRUE)
  target_sources(${module} PRIVATE ${object})
endfunction()
