# Tests over the sources themselves: the declared include directions
# (cmake/layers.cmake), no standard output in product code, and the proof that
# these checks and clang's lock-rule analysis catch planted faults.
if(NOT ORVA_BUILD_TESTS)
  return()
endif()

set(_checks ${PROJECT_SOURCE_DIR}/cmake)
add_test(NAME layers.include_directions
         COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -P ${_checks}/check_layers.cmake)
add_test(NAME layers.no_standard_output
         COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -P ${_checks}/check_stdout.cmake)
add_test(NAME layers.checks_catch_plants
         COMMAND ${CMAKE_COMMAND} -DSCRIPTS=${_checks} -DWORK=${CMAKE_BINARY_DIR}/source_checks
                 -P ${_checks}/tests/check_scripts_test.cmake)
set(_source_checks layers.include_directions layers.no_standard_output layers.checks_catch_plants)

# Needs clang, whatever compiler builds the tree.
find_program(ORVA_CLANGXX NAMES clang++)
if(ORVA_CLANGXX)
  add_test(NAME thread_safety.rejects_unguarded_access
           COMMAND ${CMAKE_COMMAND} -DCLANGXX=${ORVA_CLANGXX} -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
                   -P ${_checks}/tests/thread_safety_test.cmake)
  list(APPEND _source_checks thread_safety.rejects_unguarded_access)
endif()
set_tests_properties(${_source_checks} PROPERTIES LABELS unit TIMEOUT 300)
