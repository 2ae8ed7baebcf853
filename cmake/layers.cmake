# The declared include directions of the tree: which folder may include which.
#
#   orva_layer(<unit> MAY_INCLUDE <path>...)
#
# A unit is a folder (or one file) of the tree; a source file belongs to the
# longest unit its path starts with, and may include anything of its own unit
# and any path that equals or lies under one of its MAY_INCLUDE paths. Every
# `#include "folder/..."` line whose first folder is a folder of the tree is
# checked against this table by the test layers.include_directions
# (cmake/check_layers.cmake); an edge the table lacks fails it, and so does a
# source file in a folder without a row. Add the row with the folder.
#
# The rules the rows keep:
#   - product folders never include sim/ (simulated hardware is reached through
#     the platform stand-ins);
#   - platform/ never includes product folders;
#   - kernel/ includes only platform/wdm, platform/sys and its own contract
#     headers;
#   - the capture application (capture/, capture_launcher/) includes only the
#     API header, platform/ and itself.
# Tests, fuzz targets, benchmarks and test support are exempt (ORVA_LAYER_EXEMPT).

macro(orva_layer unit)
  cmake_parse_arguments(_layer "" "" "MAY_INCLUDE" ${ARGN})
  list(APPEND ORVA_LAYER_UNITS ${unit})
  set(ORVA_LAYER_${unit} ${_layer_MAY_INCLUDE})
endmacro()

# Paths (regular expressions over the path from the top of the tree) the check skips.
set(ORVA_LAYER_EXEMPT "(^|/)tests/" "(^|/)fuzz/" "^bench/" "^common/testing/")

# The C and C++ sources below the given folders of SOURCE_DIR (the whole tree
# when none is given), relative to it and sorted, leaving out build folders
# (build*), hidden folders and the exempt paths.
function(orva_layer_sources out)
  set(prefixes "")
  foreach(folder ${ARGN})
    list(APPEND prefixes "${folder}/")
  endforeach()
  if(NOT prefixes)
    set(patterns ${SOURCE_DIR}/*.h ${SOURCE_DIR}/*.hpp ${SOURCE_DIR}/*.c ${SOURCE_DIR}/*.cc
                 ${SOURCE_DIR}/*.cpp)
  else()
    set(patterns "")
    foreach(prefix ${prefixes})
      foreach(extension h hpp c cc cpp)
        list(APPEND patterns ${SOURCE_DIR}/${prefix}*.${extension})
      endforeach()
    endforeach()
  endif()
  file(GLOB_RECURSE files RELATIVE ${SOURCE_DIR} ${patterns})
  set(kept "")
  foreach(file ${files})
    set(skip FALSE)
    foreach(pattern "^(build[^/]*|\\.[^/]*)/" ${ORVA_LAYER_EXEMPT})
      if(file MATCHES "${pattern}")
        set(skip TRUE)
      endif()
    endforeach()
    if(NOT skip)
      list(APPEND kept ${file})
    endif()
  endforeach()
  list(SORT kept)
  set(${out} ${kept} PARENT_SCOPE)
endfunction()

# ---- Shared code and platform stand-ins ----------------------------------------

orva_layer(common MAY_INCLUDE platform/sys)
# The stand-ins use each other; the ones that reach hardware reach sim/.
orva_layer(platform MAY_INCLUDE platform)
orva_layer(platform/fireapi MAY_INCLUDE platform sim/fw1394 sim/orvacam)
orva_layer(platform/wdm MAY_INCLUDE platform sim)
# The 1394 bus driver serves the simulated bus; device installation keeps its
# machine in the simulated device tree.
orva_layer(platform/bus1394 MAY_INCLUDE platform sim/fw1394)
orva_layer(platform/devinst MAY_INCLUDE platform sim/devtree)

# ---- Simulated hardware ----------------------------------------------------------

orva_layer(sim MAY_INCLUDE sim platform)
# A simulated kernel driver answers the device contract of the HAL's kernel transport.
orva_layer(sim/kdevice MAY_INCLUDE sim platform childdriver/hal/kernel_driver_contract.h)
# A stand-in child library that exports the API.
orva_layer(sim/fakechild MAY_INCLUDE sim platform childdriver/orva_api.h)

# ---- The FireWire child driver, folder by folder ------------------------------------

orva_layer(childdriver/orva_api.h)
orva_layer(childdriver/exports_anchor.cpp MAY_INCLUDE childdriver/orva_api.h)
orva_layer(childdriver/primitives MAY_INCLUDE platform)
orva_layer(childdriver/stream MAY_INCLUDE childdriver/orva_api.h platform)
orva_layer(childdriver/hal MAY_INCLUDE childdriver/orva_api.h childdriver/stream platform)
orva_layer(childdriver/log MAY_INCLUDE childdriver/orva_api.h platform)
orva_layer(childdriver/image
  MAY_INCLUDE childdriver/orva_api.h childdriver/hal childdriver/primitives platform)
orva_layer(childdriver/filters
  MAY_INCLUDE childdriver/orva_api.h childdriver/hal childdriver/image childdriver/primitives
              platform)
orva_layer(childdriver/camera
  MAY_INCLUDE childdriver/orva_api.h childdriver/hal childdriver/image childdriver/filters platform)
orva_layer(childdriver/fwcamera
  MAY_INCLUDE childdriver/orva_api.h childdriver/hal childdriver/stream childdriver/image
              childdriver/filters childdriver/camera platform)
orva_layer(childdriver/api
  MAY_INCLUDE childdriver/orva_api.h childdriver/log childdriver/image childdriver/filters
              childdriver/camera childdriver/fwcamera common/handle_table.h platform)

# ---- Other deliverables --------------------------------------------------------------

# The management layer exports the same API over the child libraries it loads.
orva_layer(mgmt MAY_INCLUDE childdriver/orva_api.h common/handle_table.h platform)
# The capture application includes the API header (the management layer exports
# the same API); give it the management header here if it gets one of its own.
orva_layer(capture MAY_INCLUDE childdriver/orva_api.h platform)
orva_layer(capture_launcher MAY_INCLUDE childdriver/orva_api.h platform)
orva_layer(switcher MAY_INCLUDE platform)
# The EM camera library reaches its kernel driver only through the device
# contract's header.
orva_layer(emlib MAY_INCLUDE platform kernel/em1394/em_device_contract.h)
orva_layer(legacy MAY_INCLUDE platform)
# Kernel drivers: the driver model, the system stand-in, the 1394 bus contract
# and the device contracts they serve.
orva_layer(kernel MAY_INCLUDE platform/wdm platform/sys platform/bus1394/irb.h
                          childdriver/hal/kernel_driver_contract.h)
# The example programs use the API as an application would.
orva_layer(examples MAY_INCLUDE childdriver/orva_api.h emlib/cvemcam.h platform)

# The product folders (the deliverables), as opposed to platform stand-ins,
# simulated hardware and shared test support. Their diagnostics go through the
# debug log or platform/debug_output, never to standard output: the test
# layers.no_standard_output (cmake/check_stdout.cmake) checks it.
set(ORVA_PRODUCT_FOLDERS
    childdriver mgmt capture capture_launcher switcher emlib legacy kernel)
