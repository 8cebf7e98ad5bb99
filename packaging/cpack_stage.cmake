# Runs inside CPack after it has installed the package's files into its
# staging folder, before it packs them (CPACK_PRE_BUILD_SCRIPTS):
#   - the three formats' copies of the plug-in become one library in the
#     package's own folder, and the .clap, the VST3 and the LV2 binaries
#     relative links to it;
#   - the library and the tool are stripped as Debian strips them, their
#     symbols kept in <packages>/debug/usr/lib/debug/.build-id/, which
#     scripts/linux_packages.sh packs into the debug-symbols tarball;
#   - the tarball gets INSTALL.txt at its top level.
set(root ${CPACK_TEMPORARY_DIRECTORY})
set(library_dir usr/lib/${CPACK_VELTRANO_MULTIARCH}/veltrano-comp)
set(library ${library_dir}/veltrano_comp.so)
set(format_binaries
  usr/lib/clap/veltrano_comp.clap
  usr/lib/vst3/veltrano_comp.vst3/Contents/${CPACK_VELTRANO_VST3_ARCH}/veltrano_comp.so
  usr/lib/lv2/veltrano_comp.lv2/veltrano_comp.so)

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE failed)
  if(failed)
    list(JOIN ARGN " " command)
    message(FATAL_ERROR "failed: ${command}")
  endif()
endfunction()

file(MAKE_DIRECTORY ${root}/${library_dir})
list(GET format_binaries 0 first)
file(RENAME ${root}/${first} ${root}/${library})
file(SHA256 ${root}/${library} library_hash)
foreach(binary IN LISTS format_binaries)
  if(EXISTS ${root}/${binary})
    file(SHA256 ${root}/${binary} hash)
    if(NOT hash STREQUAL library_hash)
      message(FATAL_ERROR "${binary} is not the same library as ${first}")
    endif()
    file(REMOVE ${root}/${binary})
  endif()
  get_filename_component(dir ${root}/${binary} DIRECTORY)
  file(RELATIVE_PATH target ${dir} ${root}/${library})
  file(CREATE_LINK ${target} ${root}/${binary} SYMBOLIC)
endforeach()

# Stripped as dh_strip does; the symbols go to a file named by the build id,
# where gdb looks for them.
set(debug_root ${CPACK_PACKAGE_DIRECTORY}/debug)
foreach(binary IN ITEMS ${library} usr/bin/veltrano-comp)
  execute_process(COMMAND ${CPACK_VELTRANO_READELF} -n ${root}/${binary} OUTPUT_VARIABLE notes)
  if(NOT notes MATCHES "Build ID: ([0-9a-f][0-9a-f])([0-9a-f]+)")
    message(FATAL_ERROR "${binary} has no build id")
  endif()
  set(debug_file ${debug_root}/usr/lib/debug/.build-id/${CMAKE_MATCH_1}/${CMAKE_MATCH_2}.debug)
  get_filename_component(debug_dir ${debug_file} DIRECTORY)
  file(MAKE_DIRECTORY ${debug_dir})
  run(${CPACK_VELTRANO_OBJCOPY} --only-keep-debug --compress-debug-sections ${root}/${binary} ${debug_file})
  file(CHMOD ${debug_file} PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  set(unneeded "")
  if(binary MATCHES "\\.so$")
    set(unneeded --strip-unneeded)
  endif()
  run(${CPACK_VELTRANO_STRIP} --remove-section=.comment --remove-section=.note ${unneeded} ${root}/${binary})
  run(${CPACK_VELTRANO_OBJCOPY} --add-gnu-debuglink=${debug_file} ${root}/${binary})
endforeach()
# Hosts and the dynamic loader need no more than read and execute.
file(CHMOD ${root}/${library} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
  GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

if(CPACK_GENERATOR STREQUAL "TGZ")
  file(COPY ${CPACK_VELTRANO_TARBALL_INSTALL_TXT} DESTINATION ${root})
endif()
