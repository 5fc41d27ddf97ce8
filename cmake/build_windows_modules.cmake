# Builds the 32-bit Windows modules for a native build (its windows_modules
# target): configures the windows preset into BINARY_DIR the first time, then
# builds it, which does nothing when it is up to date.
#   cmake -DSOURCE_DIR=... -DBINARY_DIR=... -P cmake/build_windows_modules.cmake
if(NOT EXISTS ${BINARY_DIR}/CMakeCache.txt)
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${BINARY_DIR} --preset windows
                  COMMAND_ERROR_IS_FATAL ANY)
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BINARY_DIR} COMMAND_ERROR_IS_FATAL ANY)
