# Shared build settings and helpers of the suite.

set(ORVA_WARNINGS -Wall -Wextra)
# Double precision stays double precision: no contraction into fused operations.
set(ORVA_FP_FLAGS -ffp-contract=off)

add_compile_options(${ORVA_WARNINGS} ${ORVA_FP_FLAGS})

# The lock rules that GUARDED_BY, REQUIRES and EXCLUDES state
# (platform/sys/thread_annotations.h) checked by clang; a broken rule fails the build.
if(ORVA_THREAD_SAFETY)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "ORVA_THREAD_SAFETY needs clang: configure with CC=clang CXX=clang++")
  endif()
  add_compile_options(-Wthread-safety -Werror=thread-safety)
endif()

if(ORVA_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
if(ORVA_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

find_package(Threads REQUIRED)
link_libraries(Threads::Threads)

# Adds every direct subfolder of FOLDER that has a CMakeLists.txt.
function(orva_add_child_folders folder)
  file(GLOB children RELATIVE ${PROJECT_SOURCE_DIR}/${folder}
       ${PROJECT_SOURCE_DIR}/${folder}/*/CMakeLists.txt)
  list(SORT children)
  foreach(child ${children})
    get_filename_component(dir ${child} DIRECTORY)
    add_subdirectory(${PROJECT_SOURCE_DIR}/${folder}/${dir} ${CMAKE_BINARY_DIR}/${folder}/${dir})
  endforeach()
endfunction()

# orva_add_test(NAME name SOURCES ... LIBS ... [LABELS unit|e2e|gui])
# One GoogleTest program per suite; every test case becomes a CTest test.
function(orva_add_test)
  cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT ORVA_BUILD_TESTS)
    return()
  endif()
  if(NOT T_LABELS)
    set(T_LABELS unit)
  endif()
  add_executable(${T_NAME} ${T_SOURCES} $<TARGET_OBJECTS:orva_test_process>)
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${T_NAME}
    PROPERTIES LABELS "${T_LABELS}" TIMEOUT 120
    DISCOVERY_TIMEOUT 60 DISCOVERY_MODE PRE_TEST)
endfunction()

# orva_add_bench(NAME name SOURCES ... LIBS ...)
function(orva_add_bench)
  cmake_parse_arguments(B "" "NAME" "SOURCES;LIBS" ${ARGN})
  if(NOT ORVA_BUILD_BENCH)
    return()
  endif()
  add_executable(${B_NAME} ${B_SOURCES})
  target_link_libraries(${B_NAME} PRIVATE ${B_LIBS} benchmark::benchmark)
endfunction()

# orva_add_fuzz(NAME name SOURCES ... LIBS ... [CORPUS folder])
# A fuzz target: SOURCES define LLVMFuzzerTestOneInput (and may define
# LLVMFuzzerInitialize). Its seed corpus is fuzz/corpus/NAME beside the calling
# CMakeLists.txt unless CORPUS names another folder. With tests on, a replay
# program NAME_replay runs the entry over every corpus file as the ctest test
# fuzz_replay.NAME (label fuzz), so every build replays the corpora.
function(orva_add_fuzz)
  cmake_parse_arguments(F "" "NAME;CORPUS" "SOURCES;LIBS" ${ARGN})
  if(NOT F_CORPUS)
    set(F_CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/corpus/${F_NAME})
  endif()
  if(ORVA_BUILD_TESTS)
    add_executable(${F_NAME}_replay ${F_SOURCES}
                   ${PROJECT_SOURCE_DIR}/common/testing/fuzz_replay_main.cpp
                   $<TARGET_OBJECTS:orva_test_process>)
    target_link_libraries(${F_NAME}_replay PRIVATE ${F_LIBS})
    add_test(NAME fuzz_replay.${F_NAME} COMMAND ${F_NAME}_replay ${F_CORPUS})
    set_tests_properties(fuzz_replay.${F_NAME} PROPERTIES LABELS fuzz TIMEOUT 300)
  endif()
endfunction()
