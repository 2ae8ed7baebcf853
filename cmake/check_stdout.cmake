# Fails when product code (ORVA_PRODUCT_FOLDERS of cmake/layers.cmake) writes
# to standard output: printf, puts, putchar, std::cout, or stdout named as a
# stream. Diagnostics go through the debug log or platform/debug_output. A
# program's own messages to its user (a usage text) end their line with the
# comment "// program output".
#
#   cmake -DSOURCE_DIR=<top of the tree> -P cmake/check_stdout.cmake
cmake_minimum_required(VERSION 3.25)

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "check_stdout: SOURCE_DIR not given")
endif()
include(${CMAKE_CURRENT_LIST_DIR}/layers.cmake)

# Calls that print to standard output; snprintf, fprintf(stderr, ...) and
# printf-format attributes do not match.
set(stdout_call "(^|[^A-Za-z0-9_])(printf|puts|putchar|vprintf)[ \t]*\\(|std::cout|[(, ]stdout[ \t]*[,)]")

set(problems "")
orva_layer_sources(files ${ORVA_PRODUCT_FOLDERS})
foreach(file ${files})
  file(STRINGS ${SOURCE_DIR}/${file} lines REGEX "${stdout_call}")
  foreach(line ${lines})
    string(STRIP "${line}" line)
    if(line MATCHES "^//|^/?\\*")
      continue()  # a comment
    endif()
    if(line MATCHES "// program output$")
      continue()  # what a program tells its user, not a diagnostic
    endif()
    list(APPEND problems "${file}: ${line}")
  endforeach()
endforeach()

list(LENGTH problems count)
if(count GREATER 0)
  list(JOIN problems "\n  " text)
  message(FATAL_ERROR
          "Product code writes to standard output (use the debug log or platform/debug_output):\n"
          "  ${text}")
endif()
message(STATUS "No product code writes to standard output")
