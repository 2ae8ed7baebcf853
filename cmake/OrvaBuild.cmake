# Shared build settings and helpers of the suite.

set(ORVA_WARNINGS -Wall -Wextra)
# Double precision stays double precision: no contraction into fused operations.
set(ORVA_FP_FLAGS -ffp-contract=off)

add_compile_options(${ORVA_WARNINGS} ${ORVA_FP_FLAGS})

# ccache, when installed, keeps the objects of earlier builds. Paths under the
# source folder are taken relative to it, so another clone of the tree hits the
# same cache.
if(ORVA_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  find_program(ORVA_CCACHE_PROGRAM ccache)
  if(ORVA_CCACHE_PROGRAM)
    set(launcher ${CMAKE_COMMAND} -E env CCACHE_BASEDIR=${PROJECT_SOURCE_DIR} CCACHE_NOHASHDIR=1
        ${ORVA_CCACHE_PROGRAM})
    set(CMAKE_C_COMPILER_LAUNCHER ${launcher})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${launcher})
  endif()
endif()

# The lock rules that GUARDED_BY, REQUIRES and EXCLUDES state
# (platform/sys/thread_annotations.h) checked by clang; a broken rule fails the build.
if(ORVA_THREAD_SAFETY)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "ORVA_THREAD_SAFETY needs clang: configure with CC=clang CXX=clang++")
  endif()
  add_compile_options(-Wthread-safety -Werror=thread-safety)
endif()

if(ORVA_FUZZ)
  # libFuzzer comes with clang: the product code gets the coverage hooks, each
  # fuzz target's program links the fuzzing engine.
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "ORVA_FUZZ needs clang (configure with CMAKE_CXX_COMPILER=clang++)")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(ORVA_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
# Shared libraries are linked with every symbol resolved (ORVA_NO_UNDEFINED in
# their link options), except in clang's sanitizer builds: clang links the
# sanitizer runtime into programs only, so a library's calls into it resolve
# when a program loads it.
set(ORVA_NO_UNDEFINED -Wl,--no-undefined)
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang" AND (ORVA_SANITIZE OR ORVA_FUZZ OR ORVA_TSAN))
  set(ORVA_NO_UNDEFINED "")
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

# orva_add_test(NAME name SOURCES ... LIBS ... [LABELS unit|e2e|gui] [ENVIRONMENT VAR=value])
# One GoogleTest program per suite; every test case becomes a CTest test.
# Suites other than gui ones run headless (ORVA_UI=headless) even where a
# display exists.
function(orva_add_test)
  cmake_parse_arguments(T "" "NAME;ENVIRONMENT" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT ORVA_BUILD_TESTS)
    return()
  endif()
  if(NOT T_LABELS)
    set(T_LABELS unit)
  endif()
  if(NOT T_ENVIRONMENT AND NOT "gui" IN_LIST T_LABELS)
    set(T_ENVIRONMENT ORVA_UI=headless)
  endif()
  add_executable(${T_NAME} ${T_SOURCES} $<TARGET_OBJECTS:orva_test_process>)
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${T_NAME}
    PROPERTIES LABELS "${T_LABELS}" TIMEOUT 120 ENVIRONMENT "${T_ENVIRONMENT}"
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

# orva_add_fuzz(NAME name SOURCES ... LIBS ... [CORPUS folder]
#               [SEEDS sources... SEED_LIBS ...])
# A fuzz target: SOURCES define LLVMFuzzerTestOneInput (and may define
# LLVMFuzzerInitialize). Its seed corpus is fuzz/corpus/NAME beside the calling
# CMakeLists.txt unless CORPUS names another folder. With tests on, a replay
# program NAME_replay runs the entry over every corpus file as the ctest test
# fuzz_replay.NAME (label fuzz), so every build replays the corpora. With
# ORVA_FUZZ, NAME_fuzzer is the libFuzzer program of the target (built by the
# target `fuzzers`; scripts/fuzz.sh runs it), and SEEDS, when given, build
# NAME_seeds, a program that writes the seed corpus into the folder it is
# given (`scripts/fuzz.sh --seeds` runs it over the corpus folder).
function(orva_add_fuzz)
  cmake_parse_arguments(F "" "NAME;CORPUS" "SOURCES;LIBS;SEEDS;SEED_LIBS" ${ARGN})
  if(NOT F_CORPUS)
    set(F_CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/corpus/${F_NAME})
  endif()
  if(ORVA_FUZZ)
    add_executable(${F_NAME}_fuzzer ${F_SOURCES} $<TARGET_OBJECTS:orva_test_process>)
    target_link_libraries(${F_NAME}_fuzzer PRIVATE ${F_LIBS})
    target_link_options(${F_NAME}_fuzzer PRIVATE -fsanitize=fuzzer)
    if(NOT TARGET fuzzers)
      add_custom_target(fuzzers)
    endif()
    add_dependencies(fuzzers ${F_NAME}_fuzzer)
    set_property(GLOBAL APPEND PROPERTY ORVA_FUZZ_TARGETS "${F_NAME} ${F_CORPUS}")
    if(F_SEEDS)
      add_executable(${F_NAME}_seeds ${F_SEEDS})
      target_link_libraries(${F_NAME}_seeds PRIVATE ${F_LIBS} ${F_SEED_LIBS})
      add_dependencies(fuzzers ${F_NAME}_seeds)
    endif()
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

# orva_add_kernel_driver(NAME name SOURCES ... LIBS ...)
# A kernel driver on platform/wdm: a static library NAME_objects and an
# interface library NAME that links it whole, so that the driver's
# namespace-scope DriverRegistration (or BusRegistration) is kept by the link
# even though nothing calls into the driver by name.
function(orva_add_kernel_driver)
  cmake_parse_arguments(K "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_library(${K_NAME}_objects STATIC ${K_SOURCES})
  target_link_libraries(${K_NAME}_objects PUBLIC orva_wdm ${K_LIBS})
  add_library(${K_NAME} INTERFACE)
  target_link_libraries(${K_NAME} INTERFACE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${K_NAME}_objects>")
endfunction()

# Every target below folder, its subfolders included.
function(orva_targets_below folder out)
  get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subfolders DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subfolders})
    orva_targets_below(${sub} below)
    list(APPEND targets ${below})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# Runs once every folder is added. In the fuzz build it lists the fuzz targets
# with their corpora in fuzz_targets.txt (for scripts/fuzz.sh), and lets shared
# libraries leave the sanitizer and coverage symbols to the program that loads
# them: clang links those runtimes into programs only.
function(orva_finish_build)
  if(NOT ORVA_FUZZ)
    return()
  endif()
  get_property(entries GLOBAL PROPERTY ORVA_FUZZ_TARGETS)
  list(JOIN entries "\n" text)
  file(WRITE ${CMAKE_BINARY_DIR}/fuzz_targets.txt "${text}\n")
  orva_targets_below(${PROJECT_SOURCE_DIR} targets)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "SHARED_LIBRARY" OR type STREQUAL "MODULE_LIBRARY")
      target_link_options(${target} PRIVATE -Wl,-z,undefs)
    endif()
  endforeach()
endfunction()
