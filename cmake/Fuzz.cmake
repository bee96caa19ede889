# The smart-render fuzzer: a libFuzzer program (clang only) that drives both plug-in modules
# through the simulated host. Off by default; scripts/fuzz.sh configures a clang build with
# AddressSanitizer and libFuzzer's coverage on everything (build-fuzz/) and runs it.
include_guard(GLOBAL)
option(PV2_BUILD_FUZZ "Build the libFuzzer smart-render target (needs clang)" OFF)

if(PV2_BUILD_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "PV2_BUILD_FUZZ needs clang (libFuzzer)")
  endif()
  add_executable(pv2_fuzz ${CMAKE_SOURCE_DIR}/tests/fuzz/pv2_fuzz.cpp)
  target_include_directories(pv2_fuzz PRIVATE ${CMAKE_SOURCE_DIR}/tests/reliability)
  target_compile_definitions(pv2_fuzz PRIVATE PV2_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  target_compile_options(pv2_fuzz PRIVATE -fsanitize=fuzzer,address,undefined -fno-omit-frame-pointer)
  target_link_options(pv2_fuzz PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(pv2_fuzz PRIVATE pvhost_lib)
  target_compile_features(pv2_fuzz PRIVATE cxx_std_17)
  set_target_properties(pv2_fuzz PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
  add_dependencies(pv2_fuzz Pelvane2 Pelvane2Win)
endif()
