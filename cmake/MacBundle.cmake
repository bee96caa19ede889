# The macOS deliverable, included at the end of the top-level CMakeLists.txt on Apple platforms.
# Not buildable on the Linux machines of this project; on a Mac with the command-line tools,
# pkg-config and cairo (for instance from Homebrew):
#   cmake -S . -B build-mac -DPV2_BUILD_TESTS=OFF -DPV2_BUILD_BENCH=OFF && cmake --build build-mac
# makes build-mac/plugins/Pelvane2.plugin:
#   Contents/Info.plist                generated from resources/Info.plist.in (pv2_pipl_gen)
#   Contents/PkgInfo                   eFKTFXTC: an effect plug-in for the host
#   Contents/MacOS/Pelvane2            the module (the code without PV2_WINDOWS_DELIVERABLE), x86_64
#   Contents/Resources/Pelvane2.rsrc   the property list 'PiPL' 16000, compiled by Rez from the
#                                      generated Pelvane2PiPL.r; its code property names
#                                      "EffectMain" for 64-bit x86
# Pelvane2Win stays a plain loadable module for the simulated host's tests.
if(NOT CMAKE_OSX_ARCHITECTURES)
  set(CMAKE_OSX_ARCHITECTURES x86_64 CACHE STRING "The property list names 64-bit x86 code" FORCE)
endif()

if(NOT TARGET pv2_resources)
  include(${CMAKE_CURRENT_LIST_DIR}/Resources.cmake)
endif()

find_program(PV2_XCRUN xcrun)
find_program(PV2_REZ Rez HINTS /Library/Developer/CommandLineTools/usr/bin
                               /Applications/Xcode.app/Contents/Developer/usr/bin)
if(PV2_REZ)
  set(PV2_REZ_COMMAND ${PV2_REZ})
elseif(PV2_XCRUN)
  set(PV2_REZ_COMMAND ${PV2_XCRUN} Rez)
else()
  message(FATAL_ERROR "Rez (Xcode command-line tools) is needed to compile the property list")
endif()

# Apple's linker spells whole-archive and no-undefined differently from GNU ld.
foreach(module Pelvane2 Pelvane2Win)
  if(module STREQUAL "Pelvane2")
    set(code pv2_code_mac)
  else()
    set(code pv2_code_win)
  endif()
  set_target_properties(${module} PROPERTIES
    LINK_LIBRARIES "-Wl,-force_load,$<TARGET_FILE:${code}>;${code};pv2_hostapi;PkgConfig::CAIRO"
    LINK_OPTIONS "-Wl,-undefined,error")
endforeach()

set_target_properties(Pelvane2 PROPERTIES
  BUNDLE TRUE
  BUNDLE_EXTENSION plugin
  OUTPUT_NAME Pelvane2
  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/plugins
  MACOSX_BUNDLE_BUNDLE_NAME "Pelvane 2")
add_dependencies(Pelvane2 pv2_resources)

set(PV2_PKGINFO ${CMAKE_BINARY_DIR}/resources/PkgInfo)
file(CONFIGURE OUTPUT ${PV2_PKGINFO} CONTENT "eFKTFXTC")
set(PV2_RSRC ${PV2_RESOURCE_DIR}/Pelvane2.rsrc)
add_custom_command(OUTPUT ${PV2_RSRC}
  COMMAND ${PV2_REZ_COMMAND} -useDF -arch x86_64 -o ${PV2_RSRC} ${PV2_RESOURCE_DIR}/Pelvane2PiPL.r
  DEPENDS ${PV2_RESOURCE_DIR}/Pelvane2PiPL.r
  COMMENT "Compiling the property list with Rez")
add_custom_target(pv2_mac_rsrc DEPENDS ${PV2_RSRC})
add_dependencies(Pelvane2 pv2_mac_rsrc)

# The generated Info.plist replaces the one CMake writes; PkgInfo and the resource join it.
add_custom_command(TARGET Pelvane2 POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E copy ${PV2_RESOURCE_DIR}/Info.plist $<TARGET_BUNDLE_CONTENT_DIR:Pelvane2>/Info.plist
  COMMAND ${CMAKE_COMMAND} -E copy ${PV2_PKGINFO} $<TARGET_BUNDLE_CONTENT_DIR:Pelvane2>/PkgInfo
  COMMAND ${CMAKE_COMMAND} -E make_directory $<TARGET_BUNDLE_CONTENT_DIR:Pelvane2>/Resources
  COMMAND ${CMAKE_COMMAND} -E copy ${PV2_RSRC} $<TARGET_BUNDLE_CONTENT_DIR:Pelvane2>/Resources/Pelvane2.rsrc
  VERBATIM)

# The simulated host loads the bundle's executable.
if(TARGET pvhost_lib)
  foreach(property COMPILE_DEFINITIONS INTERFACE_COMPILE_DEFINITIONS)
    get_target_property(definitions pvhost_lib ${property})
    if(NOT definitions)
      continue()
    endif()
    list(FILTER definitions EXCLUDE REGEX "^PVHOST_DEFAULT_PLUGIN=")
    list(APPEND definitions "PVHOST_DEFAULT_PLUGIN=\"${CMAKE_BINARY_DIR}/plugins/Pelvane2.plugin/Contents/MacOS/Pelvane2\"")
    set_target_properties(pvhost_lib PROPERTIES ${property} "${definitions}")
  endforeach()
endif()
