# The plug-in: the same sources built as two variants. Pelvane2 behaves as the macOS
# deliverable (release 1.2.6, render lock); Pelvane2Win is the Windows deliverable
# (release 1.2.4, no lock, its own world wrapper), chosen by PV2_WINDOWS_DELIVERABLE.
add_library(pv2_hostapi INTERFACE)
target_include_directories(pv2_hostapi INTERFACE ${CMAKE_SOURCE_DIR}/hostapi)

file(GLOB PV2_EFFECT_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/render/*.cpp
  ${CMAKE_SOURCE_DIR}/effect/*.cpp
  ${CMAKE_SOURCE_DIR}/resources/*.cpp)

# pv2_code_<variant>: the effect's code as a static library, for the module and for unit tests.
function(pv2_add_variant name windows)
  add_library(pv2_code_${name} STATIC ${PV2_EFFECT_SOURCES})
  target_include_directories(pv2_code_${name} PUBLIC
    ${CMAKE_SOURCE_DIR}/render ${CMAKE_SOURCE_DIR}/effect ${CMAKE_SOURCE_DIR}/resources)
  target_link_libraries(pv2_code_${name} PUBLIC pv2_hostapi PkgConfig::CAIRO Threads::Threads)
  set_target_properties(pv2_code_${name} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  if(windows)
    target_compile_definitions(pv2_code_${name} PUBLIC PV2_WINDOWS_DELIVERABLE=1)
  endif()
endfunction()

pv2_add_variant(mac OFF)
pv2_add_variant(win ON)

file(WRITE ${CMAKE_BINARY_DIR}/pv2_module_anchor.cpp "// the module is the effect code library, linked whole\n")
foreach(variant mac win)
  if(variant STREQUAL "mac")
    set(module Pelvane2)
  else()
    set(module Pelvane2Win)
  endif()
  add_library(${module} MODULE ${CMAKE_BINARY_DIR}/pv2_module_anchor.cpp)
  target_link_libraries(${module} PRIVATE -Wl,--whole-archive pv2_code_${variant} -Wl,--no-whole-archive pv2_hostapi PkgConfig::CAIRO)
  # Sanitizer runtimes live in the executable that loads the module, so their symbols stay
  # undefined in the module itself.
  if(NOT PV2_SANITIZE)
    target_link_options(${module} PRIVATE -Wl,--no-undefined)
  endif()
  set_target_properties(${module} PROPERTIES PREFIX "" CXX_VISIBILITY_PRESET hidden
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/plugins)
endforeach()
