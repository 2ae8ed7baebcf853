# Shows that clang's lock-rule analysis rejects an access to guarded data
# without its lock: cmake/tests/thread_safety_plant.cpp compiles as it stands
# and fails with each planted access.
#
#   cmake -DCLANGXX=<clang++> -DSOURCE_DIR=<top of the tree> -P thread_safety_test.cmake
cmake_minimum_required(VERSION 3.25)

set(source ${CMAKE_CURRENT_LIST_DIR}/thread_safety_plant.cpp)
set(flags -std=c++20 -fsyntax-only -Wthread-safety -Werror=thread-safety -I${SOURCE_DIR})

execute_process(COMMAND ${CLANGXX} ${flags} ${source} RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the unplanted snippet does not compile:\n${err}")
endif()
foreach(plant ORVA_PLANT_CHECKED ORVA_PLANT_HAL ORVA_PLANT_REQUIRES)
  execute_process(COMMAND ${CLANGXX} ${flags} -D${plant} ${source}
                  RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(rc EQUAL 0 OR NOT err MATCHES "-Werror,-Wthread-safety")
    message(FATAL_ERROR "${plant}: the unguarded access was not rejected:\n${err}")
  endif()
endforeach()
message(STATUS "The lock-rule analysis rejects every planted access")
