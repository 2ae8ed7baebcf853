# Shows that the source checks catch what they are for: in a small tree made
# here, product code that includes sim/ and product code that prints to
# standard output each fail their check, and the same tree without them passes.
#
#   cmake -DSCRIPTS=<cmake folder> -DWORK=<scratch folder> -P check_scripts_test.cmake
cmake_minimum_required(VERSION 3.25)

function(expect_check script tree expect_ok needle)
  execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${tree} -P ${SCRIPTS}/${script}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(expect_ok AND NOT rc EQUAL 0)
    message(FATAL_ERROR "${script} failed on a clean tree:\n${out}${err}")
  endif()
  if(NOT expect_ok)
    if(rc EQUAL 0)
      message(FATAL_ERROR "${script} passed a tree with ${needle}")
    endif()
    string(FIND "${err}" "${needle}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "${script} failed without naming ${needle}:\n${err}")
    endif()
  endif()
endfunction()

set(tree ${WORK}/tree)
file(REMOVE_RECURSE ${tree})
file(WRITE ${tree}/sim/fw1394/bus.h "#pragma once\n")
file(WRITE ${tree}/platform/sys/clock.h "#pragma once\n")
file(WRITE ${tree}/childdriver/orva_api.h "#pragma once\n")
set(product ${tree}/childdriver/api/planted.cpp)
set(clean "#include \"childdriver/orva_api.h\"\n#include \"platform/sys/clock.h\"\n#include <cstdio>\n"
          "void F(char* b) { std::snprintf(b, 4, \"%d\", 1); }\n")
file(WRITE ${product} ${clean})
# Test code may include sim/ and print.
file(WRITE ${tree}/childdriver/api/tests/t.cpp "#include \"sim/fw1394/bus.h\"\nvoid G() { printf(\"x\"); }\n")
expect_check(check_layers.cmake ${tree} TRUE "")
expect_check(check_stdout.cmake ${tree} TRUE "")

file(WRITE ${product} "${clean}#include \"sim/fw1394/bus.h\"\n")
expect_check(check_layers.cmake ${tree} FALSE "childdriver/api/planted.cpp: #include \"sim/fw1394/bus.h\"")

file(WRITE ${product} "${clean}void H() { std::printf(\"x\\n\"); }\n")
expect_check(check_stdout.cmake ${tree} FALSE "childdriver/api/planted.cpp")

file(WRITE ${tree}/newfolder/x.cpp "#include \"platform/sys/clock.h\"\n")
file(WRITE ${product} ${clean})
expect_check(check_layers.cmake ${tree} FALSE "newfolder/x.cpp: its folder has no row")
message(STATUS "The source checks catch planted faults")
