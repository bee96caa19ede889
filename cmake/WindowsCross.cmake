# The Windows build (toolchain cmake/mingw-w64.cmake), included at the end of the top-level
# CMakeLists.txt when CMAKE_SYSTEM_NAME is Windows. It turns the two module targets of
# Plugin.cmake into host plug-ins for 64-bit Windows:
#   plugins/Pelvane2.aex     the Windows deliverable (target Pelvane2Win: the code built with
#                            PV2_WINDOWS_DELIVERABLE), with the PIPL resource 16000 compiled in
#   plugins/Pelvane2Mac.aex  the other variant (target Pelvane2), for the host-driven tests only
# Both export exactly PluginDataEntryFunction and EffectMain and import system DLLs only (the
# toolchain links everything statically). pvhost.exe and the test programs load them with
# LoadLibrary and run under wine (scripts/wine-run.sh, the cross-compiling emulator).
enable_language(RC)

if(NOT TARGET pv2_resources)
  include(${CMAKE_CURRENT_LIST_DIR}/Resources.cmake)
endif()

set(PV2_WIN_MODULE_DIR ${CMAKE_BINARY_DIR}/plugins)
set(PV2_WIN_DELIVERABLE ${PV2_WIN_MODULE_DIR}/Pelvane2.aex)
set(PV2_WIN_TEST_MODULE ${PV2_WIN_MODULE_DIR}/Pelvane2Mac.aex)

# The entry points are the module's whole export table.
set(PV2_WIN_EXPORTS ${CMAKE_BINARY_DIR}/Pelvane2.def)
file(CONFIGURE OUTPUT ${PV2_WIN_EXPORTS} CONTENT "EXPORTS\n  PluginDataEntryFunction\n  EffectMain\n")

foreach(module Pelvane2 Pelvane2Win)
  target_sources(${module} PRIVATE ${PV2_WIN_EXPORTS})
  target_link_options(${module} PRIVATE -Wl,--exclude-all-symbols)
  set_target_properties(${module} PROPERTIES SUFFIX ".aex" LIBRARY_OUTPUT_DIRECTORY ${PV2_WIN_MODULE_DIR})
endforeach()
set_target_properties(Pelvane2Win PROPERTIES OUTPUT_NAME Pelvane2)
set_target_properties(Pelvane2 PROPERTIES OUTPUT_NAME Pelvane2Mac)

set(PV2_WIN_RESOURCE_SCRIPT ${PV2_RESOURCE_DIR}/Pelvane2.rc)
set_source_files_properties(${PV2_WIN_RESOURCE_SCRIPT} PROPERTIES GENERATED TRUE)
target_sources(Pelvane2Win PRIVATE ${PV2_WIN_RESOURCE_SCRIPT})
add_dependencies(Pelvane2Win pv2_resources)

# The simulated host loads the Windows modules by default, and starts cairo's locks itself.
if(TARGET pvhost_lib)
  foreach(property COMPILE_DEFINITIONS INTERFACE_COMPILE_DEFINITIONS)
    get_target_property(definitions pvhost_lib ${property})
    if(NOT definitions)
      continue()
    endif()
    list(FILTER definitions EXCLUDE REGEX "^PVHOST_DEFAULT_PLUGIN(_WIN)?=")
    list(APPEND definitions "PVHOST_DEFAULT_PLUGIN=\"${PV2_WIN_TEST_MODULE}\""
                            "PVHOST_DEFAULT_PLUGIN_WIN=\"${PV2_WIN_DELIVERABLE}\"")
    set_target_properties(pvhost_lib PROPERTIES ${property} "${definitions}")
  endforeach()
  target_sources(pvhost_lib INTERFACE ${CMAKE_CURRENT_LIST_DIR}/windows/cairo_ready.cpp)
endif()

# The Windows-only tests compare the module's resource with the generated property list.
if(TARGET pv2_windows_tests)
  target_link_libraries(pv2_windows_tests PRIVATE pv2_code_win)
  target_compile_definitions(pv2_windows_tests PRIVATE PV2_WINDOWS_TESTS_HAVE_CODE=1)
  add_dependencies(pv2_windows_tests Pelvane2Win pv2_resources)
endif()

# Tests written against POSIX stay out of the Windows run: they drive the pvhost command through
# a POSIX shell, wait for child processes, fence worlds with mmap guard pages... A test file
# that uses such an interface leaves its program; a helper file that does takes the whole
# program out of the build and of CTest. Which ones, is printed at configure time.
set(PV2_WIN_POSIX_PATTERN
  "#include <(unistd|dlfcn|spawn|sys/wait|sys/mman|sys/socket|sys/resource)\\.h>|[^_a-z]popen *\\(|std::system *\\(|[^_a-z]fork *\\(")
if(PV2_BUILD_TESTS AND EXISTS ${CMAKE_SOURCE_DIR}/tests/CMakeLists.txt)
  get_property(pv2_test_scripts DIRECTORY ${CMAKE_SOURCE_DIR}/tests PROPERTY TEST_INCLUDE_FILES)
  get_property(pv2_test_targets DIRECTORY ${CMAKE_SOURCE_DIR}/tests PROPERTY BUILDSYSTEM_TARGETS)
  foreach(program ${pv2_test_targets})
    get_target_property(sources ${program} SOURCES)
    set(kept "")
    set(left_out "")
    set(whole FALSE)
    foreach(source ${sources})
      set(posix "")
      if(source MATCHES "\\.(cpp|h)$" AND EXISTS ${source})
        file(STRINGS ${source} posix REGEX "${PV2_WIN_POSIX_PATTERN}")
      endif()
      if(posix)
        file(RELATIVE_PATH name ${CMAKE_SOURCE_DIR} ${source})
        list(APPEND left_out ${name})
        if(NOT source MATCHES "_test\\.cpp$")
          set(whole TRUE)
        endif()
      else()
        list(APPEND kept ${source})
      endif()
    endforeach()
    if(whole)
      message(STATUS "Windows build: ${program} left out (POSIX-only: ${left_out})")
      set_target_properties(${program} PROPERTIES EXCLUDE_FROM_ALL TRUE)
      list(FILTER pv2_test_scripts EXCLUDE REGEX "/${program}\\[")
    elseif(left_out)
      message(STATUS "Windows build: left out of ${program}: ${left_out}")
      set_target_properties(${program} PROPERTIES SOURCES "${kept}")
    endif()
  endforeach()
  set_property(DIRECTORY ${CMAKE_SOURCE_DIR}/tests PROPERTY TEST_INCLUDE_FILES "${pv2_test_scripts}")
endif()
