# The property lists of both deliverables, generated from the effect's identity:
# build/resources/Pelvane2.rc (Windows resource script, PIPL 16000), Pelvane2PiPL.r (macOS
# resource source) and Info.plist (macOS bundle).
get_filename_component(PV2_RESOURCE_ROOT ${CMAKE_CURRENT_LIST_DIR} DIRECTORY)
add_executable(pv2_pipl_gen
  ${PV2_RESOURCE_ROOT}/resources/tools/pipl_gen.cpp
  ${PV2_RESOURCE_ROOT}/resources/PiPL.cpp
  ${PV2_RESOURCE_ROOT}/resources/PiPLSources.cpp)
target_include_directories(pv2_pipl_gen PRIVATE
  ${PV2_RESOURCE_ROOT}/hostapi ${PV2_RESOURCE_ROOT}/effect ${PV2_RESOURCE_ROOT}/resources)

set(PV2_RESOURCE_DIR ${CMAKE_BINARY_DIR}/resources)
set(PV2_RESOURCE_FILES
  ${PV2_RESOURCE_DIR}/Pelvane2.rc
  ${PV2_RESOURCE_DIR}/Pelvane2PiPL.r
  ${PV2_RESOURCE_DIR}/Info.plist)
add_custom_command(OUTPUT ${PV2_RESOURCE_FILES}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PV2_RESOURCE_DIR}
  COMMAND pv2_pipl_gen
    --rc ${PV2_RESOURCE_DIR}/Pelvane2.rc
    --rez ${PV2_RESOURCE_DIR}/Pelvane2PiPL.r
    --plist-in ${PV2_RESOURCE_ROOT}/resources/Info.plist.in
    --plist ${PV2_RESOURCE_DIR}/Info.plist
  DEPENDS pv2_pipl_gen ${PV2_RESOURCE_ROOT}/resources/Info.plist.in
  COMMENT "Generating the property lists")
add_custom_target(pv2_resources ALL DEPENDS ${PV2_RESOURCE_FILES})
