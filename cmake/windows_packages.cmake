# The Windows installer and zip, made from the bundles a cross build packages
# with Debian's makensis and CMake's own zip writer, into <build>/packages:
#   veltrano-comp-<version>-windows-x64-setup.exe  (packaging/installer.nsi)
#   veltrano-comp-<version>-windows-x64.zip        (both bundles, INSTALL.txt)
# Target `windows_packages`; scripts/windows.sh builds and checks them.
function(veltrano_windows_packages target)
  find_program(VELTRANO_MAKENSIS makensis)
  if(NOT VELTRANO_MAKENSIS OR NOT TARGET ${target}_moduleinfo)
    message(STATUS "No makensis, or no moduleinfo.json: no Windows installer target")
    return()
  endif()
  set(bundle_dir ${PROJECT_BINARY_DIR}/bundles)
  set(packages ${PROJECT_BINARY_DIR}/packages)
  set(base veltrano-comp-${VELTRANO_VERSION}-windows-x64)
  set(installer ${packages}/${base}-setup.exe)
  set(zip ${packages}/${base}.zip)
  set(license_file ${PROJECT_SOURCE_DIR}/packaging/LICENSE.txt)
  set(notices_file ${PROJECT_BINARY_DIR}/packaging/THIRD-PARTY-NOTICES.txt)
  # The manual is made by the Linux tool (its pictures need it running):
  # scripts/windows.sh builds it in the `package` build first.
  set(VELTRANO_MANUAL_HTML ${PROJECT_SOURCE_DIR}/build/package/docs/manual.html CACHE FILEPATH
      "The manual (HTML) the Windows packages carry")
  set(manual_file ${VELTRANO_MANUAL_HTML})
  set(generated ${PROJECT_BINARY_DIR}/packaging)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/identity.nsh.in ${generated}/identity.nsh @ONLY)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/INSTALL-windows.txt ${generated}/INSTALL.txt @ONLY NEWLINE_STYLE CRLF)

  add_custom_command(OUTPUT ${installer}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${packages}
    COMMAND ${VELTRANO_MAKENSIS} -V2 -INPUTCHARSET UTF8 "-X!addincludedir ${generated}"
            ${PROJECT_SOURCE_DIR}/packaging/installer.nsi
    DEPENDS ${target} ${target}_moduleinfo ${PROJECT_SOURCE_DIR}/packaging/installer.nsi
            ${generated}/identity.nsh ${license_file} ${notices_file} ${manual_file}
    COMMENT "Building the Windows installer ${base}-setup.exe"
    VERBATIM)

  set(stage ${PROJECT_BINARY_DIR}/packaging/zip/${base})
  add_custom_command(OUTPUT ${zip}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${stage}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${stage} ${packages}
    COMMAND ${CMAKE_COMMAND} -E copy ${bundle_dir}/${target}.clap ${generated}/INSTALL.txt ${stage}
    COMMAND ${CMAKE_COMMAND} -E copy ${license_file} ${stage}/LICENSE.txt
    COMMAND ${CMAKE_COMMAND} -E copy ${notices_file} ${manual_file} ${stage}
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${bundle_dir}/${target}.vst3 ${stage}/${target}.vst3
    COMMAND ${CMAKE_COMMAND} -E rm -f ${zip}
    COMMAND ${CMAKE_COMMAND} -E chdir ${stage}/.. ${CMAKE_COMMAND} -E tar cf ${zip} --format=zip ${base}
    DEPENDS ${target} ${target}_moduleinfo ${generated}/INSTALL.txt ${license_file} ${notices_file} ${manual_file}
    COMMENT "Building the Windows zip ${base}.zip"
    VERBATIM)
  add_custom_target(windows_packages DEPENDS ${installer} ${zip})
endfunction()
