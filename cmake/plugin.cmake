# Makes a plug-in from the framework: the library hosts load, exporting its
# formats' entry points and nothing else, and its bundles.
#
#   fw_add_plugin(<target>
#     SOURCES <files>          the module: defines fw::plugin_info and fw::create_plugin
#     LIBRARIES <targets>      what the module needs
#     FORMATS <CLAP|VST3|LV2>  each one requested is built or the configuration fails
#     [BUNDLE_DIR <dir>]       where bundles/ (.clap, .vst3) and lv2/ go; default
#                              the build tree's top
#     [NO_INSTALL])            a test fixture: its bundles are made, never installed
#                              or packaged
#
# The library is named <target>, and so are its bundles: <target>.clap,
# <target>.vst3 (cmake/bundles.cmake), <target>.lv2 (cmake/lv2_bundle.cmake).
include(${CMAKE_CURRENT_LIST_DIR}/bundles.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/lv2_bundle.cmake)

# What each format's entry points are, as the linker sees them.
set(fw_clap_exports clap_entry)
if(WIN32)
  set(fw_vst3_exports GetPluginFactory InitDll ExitDll)
else()
  set(fw_vst3_exports GetPluginFactory ModuleEntry ModuleExit)
endif()
set(fw_lv2_exports lv2_descriptor lv2ui_descriptor)

function(fw_add_plugin target)
  cmake_parse_arguments(arg "NO_INSTALL" "BUNDLE_DIR" "SOURCES;LIBRARIES;FORMATS" ${ARGN})
  if(NOT arg_FORMATS)
    message(FATAL_ERROR "fw_add_plugin(${target}): no FORMATS")
  endif()
  if(NOT arg_BUNDLE_DIR)
    set(arg_BUNDLE_DIR ${PROJECT_BINARY_DIR})
  endif()
  set(install ON)
  if(arg_NO_INSTALL)
    set(install OFF)
  endif()

  # Every format is checked before anything is made of it.
  set(adapters)
  set(exports)
  foreach(format IN LISTS arg_FORMATS)
    string(TOLOWER ${format} name)
    if(NOT name MATCHES "^(clap|vst3|lv2)$")
      message(FATAL_ERROR "fw_add_plugin(${target}): no format ${format}; there are CLAP, VST3 and LV2")
    endif()
    if(NOT TARGET fw_${name})
      message(FATAL_ERROR "fw_add_plugin(${target}): ${format} cannot be built here (no fw_${name}: "
        "LV2 is built for Linux only, and needs lv2-dev)")
    endif()
    list(APPEND exports ${fw_${name}_exports})
    if(NOT name STREQUAL "lv2")
      list(APPEND adapters fw_${name})
    endif()
  endforeach()

  add_library(${target} MODULE ${arg_SOURCES})
  set_target_properties(${target} PROPERTIES PREFIX "")
  target_link_libraries(${target} PRIVATE ${arg_LIBRARIES})
  if(adapters)
    list(JOIN adapters "," whole)
    target_link_libraries(${target} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${whole}>")
  endif()
  fw_export_only(${target} "${exports}")

  set(bundles ${arg_BUNDLE_DIR}/bundles)
  if("CLAP" IN_LIST arg_FORMATS)
    fw_clap_bundle(${target} ${bundles} ${install})
  endif()
  if("VST3" IN_LIST arg_FORMATS)
    fw_vst3_bundle(${target} ${bundles} ${install})
  endif()
  if("LV2" IN_LIST arg_FORMATS)
    fw_lv2_bundle(${target} ${arg_BUNDLE_DIR}/lv2 ${install} SOURCES ${arg_SOURCES} LIBRARIES ${arg_LIBRARIES})
  endif()
  if(WIN32 AND install)
    veltrano_windows_packages(${target})
  endif()
endfunction()

# Only the entry points are exported; static libraries stay out of the
# dynamic symbol table. Tests check the built library's table.
function(fw_export_only target exports)
  if(WIN32)
    list(JOIN exports "\n    " lines)
    string(REPLACE "clap_entry" "clap_entry DATA" lines "${lines}")
    set(def ${CMAKE_CURRENT_BINARY_DIR}/${target}_exports.def)
    file(CONFIGURE OUTPUT ${def} CONTENT "LIBRARY ${target}.dll\nEXPORTS\n    ${lines}\n")
    target_sources(${target} PRIVATE ${def})
    target_link_options(${target} PRIVATE -Wl,--exclude-libs,ALL -Wl,--no-undefined)
    return()
  endif()
  list(JOIN exports ";\n    " lines)
  set(map ${CMAKE_CURRENT_BINARY_DIR}/${target}_exports.map)
  file(CONFIGURE OUTPUT ${map} CONTENT "{\n  global:\n    ${lines};\n  local:\n    *;\n};\n")
  target_link_options(${target} PRIVATE -Wl,--version-script=${map} -Wl,--exclude-libs,ALL -Wl,--no-undefined)
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${map})
  if(VELTRANO_BUILD_TESTS)
    add_test(NAME PluginLibrary.ExportsOnlyTheEntryPoints/${target}
      COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DLIBRARY=$<TARGET_FILE:${target}> "-DEXPECTED=${exports}"
        -P ${PROJECT_SOURCE_DIR}/cmake/check_exports.cmake)
  endif()
endfunction()
