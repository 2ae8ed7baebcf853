#!/usr/bin/env bash
# Installs what is missing, checks the format of the changed lines, builds the
# suite with clang in Debug with AddressSanitizer and UndefinedBehaviorSanitizer
# and the lock rules checked, and runs every test; then builds the suites that
# run threads with ThreadSanitizer and runs them too.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
jobs=$(nproc)

# The lines the change touches keep .clang-format (see scripts/checkstyle.sh
# for what the change is: in CI, the commit under test).
scripts/checkstyle.sh

# clang compiles this tree two to three times faster than g++ (which builds
# the programs of scripts/run.sh), and checks the lock rules (GUARDED_BY,
# REQUIRES, EXCLUDES: -Wthread-safety as errors) as it goes.
CC=clang CXX=clang++ cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DORVA_SANITIZE=ON -DORVA_THREAD_SAFETY=ON
cmake --build build/asan -j "$jobs"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir build/asan --output-on-failure -j "$jobs" --timeout 300 -LE gui

# The real-window smoke suite, on a virtual display (it skips without one).
if command -v xvfb-run >/dev/null; then
  NO_AT_BRIDGE=1 xvfb-run -a -s "-screen 0 1600x1200x24" \
    ctest --test-dir build/asan --output-on-failure --timeout 300 -L gui
else
  echo "xvfb-run is missing: the real-window smoke suite is not run"
fi

# The suites whose code runs threads of its own, under ThreadSanitizer (a
# suite in a folder of its own under bin/ is named with that folder).
thread_suites=(
  platform_sys_tests platform_shm_tests platform_process_tests platform_debug_output_tests
  platform_fireapi_tests platform_ui_tests platform_wdm_tests platform_devio_stack_tests
  sim_fw1394_tests sim_orvacam_tests sim_emcam_tests platform_bus1394_tests
  platform_bus1394_default_tests kernel_em1394_tests kernel_em1394_stream_tests
  emlib_ddi_tests emlib_core_tests emlib_exports_tests emlib_sequence_tests
  childdriver_log_tests childdriver_hal_tests childdriver_hal_fireapi_tests
  childdriver_hal_kernel_tests fwcamera_tests fwcamera_settings_tests
  fwcamera_stream_tests fwcamera_frame_pool_tests childdriver_filters_tests
  childdriver_api_e2e_tests childdriver_api_info_e2e_tests childdriver_api_colour_e2e_tests
  childdriver_api_queue_e2e_tests childdriver_api_params_e2e_tests
  tessmar_display_tests tessmar_doc_tests tessmar_e2e/tessmar_manager_e2e_tests
  tessmar_e2e/tessmar_live_e2e_tests tessmar_e2e/tessmar_runtime_e2e_tests
  tessmar_e2e/tessmar_cam_sheet_e2e_tests
  tessmar_e2e/tessmar_plugin_host_tests tessmar_e2e/tessmar_jobs_e2e_tests
  tessmar_histogram_ctrl_tests tessmar_e2e/tessmar_display_sheet_e2e_tests
  tessmar_e2e/tessmar_frames_e2e_tests tessmar_launcher_tests
  tessmar_e2e/tessmar_views_e2e_tests tessmar_e2e/tessmar_view_threads_e2e_tests
  switcher_tests
)
CC=clang CXX=clang++ cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DORVA_TSAN=ON
cmake --build build/tsan -j "$jobs" --target "${thread_suites[@]##*/}"
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
# Headless even where a display exists: GTK is not instrumented.
export ORVA_UI=headless
passed=0
failed=0
for suite in "${thread_suites[@]}"; do
  if build/tsan/bin/"$suite" --gtest_brief=1; then
    passed=$((passed + 1))
  else
    echo "ThreadSanitizer run failed: $suite"
    failed=$((failed + 1))
  fi
done
echo "ThreadSanitizer: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
