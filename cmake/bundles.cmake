# Packages a plug-in library the way hosts look for it, in <out>:
#   <name>.clap                                      (CLAP: the library itself)
#   <name>.vst3/Contents/x86_64-linux/<name>.so      (VST3 bundle on Linux; aarch64-linux
#                                                     on arm64)
#   <name>.vst3/Contents/x86_64-win/<name>.vst3      (VST3 bundle on Windows)
#   <name>.vst3/Contents/Resources/moduleinfo.json   (what the bundle's factory
#                                                     reports, for scanning hosts)
# and, when `install` is on, installs both where cmake/install_layout.cmake
# says. Cross builds for Windows are not installed: they make the Windows
# installer and zip (cmake/windows_packages.cmake) to install on the Windows
# machine.
include(${CMAKE_CURRENT_LIST_DIR}/windows_packages.cmake)

# moduleinfo.json is written by loading the bundle's binary through its entry
# points, as a host does (under wine for the Windows cross build).
function(veltrano_add_moduleinfo target binary resources_dir)
  if(CMAKE_CROSSCOMPILING AND NOT CMAKE_CROSSCOMPILING_EMULATOR)
    message(WARNING "No emulator to run the cross-built module: ${target}.vst3 gets no moduleinfo.json")
    return()
  endif()
  set(moduleinfo ${resources_dir}/moduleinfo.json)
  add_custom_command(OUTPUT ${moduleinfo}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${resources_dir}
    COMMAND vst3_moduleinfo ${binary} ${moduleinfo}
    DEPENDS ${target} vst3_moduleinfo
    COMMENT "Writing ${target}.vst3 moduleinfo.json from its factory"
    VERBATIM)
  add_custom_target(${target}_moduleinfo ALL DEPENDS ${moduleinfo})
endfunction()

function(fw_clap_bundle target out install)
  set(clap ${out}/${target}.clap)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E make_directory ${out}
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:${target}> ${clap}
    VERBATIM)
  if(install AND NOT WIN32)
    install(FILES ${clap} DESTINATION ${VELTRANO_CLAP_INSTALL_DIR})
  endif()
endfunction()

function(fw_vst3_bundle target out install)
  if(WIN32)
    set(vst3_dir ${out}/${target}.vst3/Contents/x86_64-win)
    set(vst3_binary ${vst3_dir}/${target}.vst3)
  else()
    set(vst3_dir ${out}/${target}.vst3/Contents/${CMAKE_SYSTEM_PROCESSOR}-linux)
    set(vst3_binary ${vst3_dir}/${target}.so)
  endif()
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E make_directory ${vst3_dir}
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:${target}> ${vst3_binary}
    VERBATIM)
  veltrano_add_moduleinfo(${target} ${vst3_binary} ${out}/${target}.vst3/Contents/Resources)
  if(install AND NOT WIN32)
    install(DIRECTORY ${out}/${target}.vst3 DESTINATION ${VELTRANO_VST3_INSTALL_DIR} USE_SOURCE_PERMISSIONS)
  endif()
endfunction()
