# Packages a plug-in library as an LV2 bundle in <out>:
#   <name>.lv2/<name>.so, <name>.lv2/manifest.ttl, and one description per
#   plug-in the library offers: <name>.ttl (with the sidechain) and
#   <name>_no_sidechain.ttl (framework/lv2/lv2_ports.h)
# The Turtle files are written at build time by a small tool linked with
# the plug-in's own identity and parameters (SOURCES and LIBRARIES: what
# defines fw::plugin_info and fw::create_plugin). With `install` on it
# installs beside the other bundles: ~/.lv2, or /usr/lib/lv2 system-wide
# (cmake/install_layout.cmake).
function(fw_lv2_bundle target out install)
  cmake_parse_arguments(arg "" "" "SOURCES;LIBRARIES" ${ARGN})
  # A folder of its own, so LV2_PATH can point at it alone.
  set(bundle ${out}/${target}.lv2)
  set(binary ${target}.so)
  set(descriptions ${target}.ttl ${target}_no_sidechain.ttl)
  list(TRANSFORM descriptions PREPEND ${bundle}/ OUTPUT_VARIABLE description_paths)
  set(turtle ${bundle}/manifest.ttl ${description_paths})

  target_link_libraries(${target} PRIVATE fw_lv2)

  set(tool ${target}_lv2_description)
  add_executable(${tool} ${PROJECT_SOURCE_DIR}/framework/lv2/lv2_description_main.cpp ${arg_SOURCES})
  target_link_libraries(${tool} PRIVATE fw_lv2_description ${arg_LIBRARIES})
  add_custom_command(
    OUTPUT ${turtle}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${bundle}
    COMMAND ${tool} ${bundle} ${binary} ${descriptions}
    DEPENDS ${tool}
    COMMENT "Writing the LV2 description of ${target}"
    VERBATIM)
  add_custom_target(${target}_lv2_files ALL DEPENDS ${turtle})
  # Whatever builds the library completes its bundle.
  add_dependencies(${target} ${target}_lv2_files)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E make_directory ${bundle}
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:${target}> ${bundle}/${binary}
    VERBATIM)

  if(NOT install)
    return()
  endif()
  # File by file: installing a bundle that lacks one fails instead of
  # leaving a library that no host finds.
  install(FILES ${turtle} DESTINATION ${VELTRANO_LV2_INSTALL_DIR}/${target}.lv2)
  install(PROGRAMS ${bundle}/${binary} DESTINATION ${VELTRANO_LV2_INSTALL_DIR}/${target}.lv2)
endfunction()
