# The third-party notices every package carries, written at configure time
# from packaging/third-party/components.json:
#   THIRD-PARTY-NOTICES.txt   each embedded component, its copyright and
#                             licence, then every licence text once
#   copyright                 the same in Debian's machine-readable format
#                             (the .deb's /usr/share/doc/veltrano-comp/copyright)
#   third_party_names.h       the components' names, for the tool's "about"
# cmake/third_party_check.cmake proves the list complete against what the
# binaries are really made of.
set(VELTRANO_THIRD_PARTY_DIR ${PROJECT_SOURCE_DIR}/packaging/third-party)

# The JSON array at `key` of `json` as a CMake list.
function(veltrano_json_list out json key)
  set(items "")
  string(JSON count ERROR_VARIABLE missing LENGTH "${json}" ${key})
  if(NOT missing AND count GREATER 0)
    math(EXPR last "${count} - 1")
    foreach(i RANGE ${last})
      string(JSON item GET "${json}" ${key} ${i})
      list(APPEND items "${item}")
    endforeach()
  endif()
  set(${out} "${items}" PARENT_SCOPE)
endfunction()

# The list file's text in `json_out`, and in `out` the indices of its
# components for `platform` (linux or windows) of `kind` (embedded or system).
# Indices, not the components' texts: those may hold semicolons.
function(veltrano_third_party_components json_out out platform kind)
  file(READ ${VELTRANO_THIRD_PARTY_DIR}/components.json json)
  string(JSON count LENGTH "${json}" components)
  math(EXPR last "${count} - 1")
  set(selected "")
  foreach(i RANGE ${last})
    string(JSON component GET "${json}" components ${i})
    string(JSON component_kind GET "${component}" kind)
    veltrano_json_list(platforms "${component}" platforms)
    if(component_kind STREQUAL kind AND (NOT platforms OR platform IN_LIST platforms))
      list(APPEND selected ${i})
    endif()
  endforeach()
  set(${json_out} "${json}" PARENT_SCOPE)
  set(${out} "${selected}" PARENT_SCOPE)
endfunction()

# "libimgui-dev 1.86+ds-1+b1": the Debian package the build took a component
# from, as installed here; empty when none of its packages is.
function(veltrano_debian_origin out component)
  veltrano_json_list(packages "${component}" packages)
  set(origin "")
  foreach(package IN LISTS packages)
    execute_process(COMMAND dpkg-query -W -f=\${Version} ${package}
      OUTPUT_VARIABLE version ERROR_QUIET RESULT_VARIABLE failed)
    if(NOT failed AND NOT version STREQUAL "" AND NOT package MATCHES "[*]")
      set(origin "${package} ${version}")
      break()
    endif()
  endforeach()
  set(${out} "${origin}" PARENT_SCOPE)
endfunction()

function(veltrano_license_text out license)
  string(REPLACE " " "-" file_name "${license}")
  set(file ${VELTRANO_THIRD_PARTY_DIR}/licenses/${file_name}.txt)
  if(NOT EXISTS ${file})
    message(FATAL_ERROR "No licence text for ${license}: add ${file}")
  endif()
  file(READ ${file} text)
  set(${out} "${text}" PARENT_SCOPE)
  set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file})
endfunction()

# A text as the body of a Debian copyright field: every line indented, empty
# lines as " .".
function(veltrano_dep5_body out text)
  string(STRIP "${text}" text)
  string(REPLACE "\n" "\n " text " ${text}")
  string(REGEX REPLACE "\n [ \t]*\n" "\n .\n" text "${text}")
  string(REGEX REPLACE "\n [ \t]*\n" "\n .\n" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

function(veltrano_third_party_notices platform out_dir)
  set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    ${VELTRANO_THIRD_PARTY_DIR}/components.json)
  veltrano_third_party_components(json embedded ${platform} embedded)
  veltrano_third_party_components(json system ${platform} system)

  set(notices "${VELTRANO_PRODUCT_NAME} ${VELTRANO_VERSION}: third-party notices\n")
  string(REGEX REPLACE "." "=" rule "${notices}")
  string(APPEND notices "${rule}\n\n"
    "${VELTRANO_PRODUCT_NAME} is ${VELTRANO_COPYRIGHT}. It includes the following\n"
    "components of others, each used under the licence named; the licence texts\n"
    "follow at the end of this file.\n")
  set(licenses "")
  set(names "")
  set(holders "${VELTRANO_COPYRIGHT}")
  string(REGEX REPLACE "^Copyright \\(C\\) " "" holders "${holders}")
  foreach(i IN LISTS embedded)
    string(JSON component GET "${json}" components ${i})
    string(JSON name GET "${component}" name)
    string(JSON use GET "${component}" use)
    string(JSON upstream GET "${component}" upstream)
    veltrano_json_list(comment "${component}" comment)
    veltrano_json_list(copyright "${component}" copyright)
    veltrano_json_list(component_licenses "${component}" license)
    veltrano_debian_origin(origin "${component}")
    list(JOIN component_licenses " and " license_expression)
    string(APPEND notices "\n${name}: ${use}\n  ${upstream}\n")
    if(origin)
      string(APPEND notices "  As packaged by Debian: ${origin}\n")
    endif()
    foreach(line IN LISTS copyright)
      string(APPEND notices "  Copyright (c) ${line}\n")
      string(APPEND holders "\n ${line}")
    endforeach()
    string(APPEND notices "  Licence: ${license_expression}\n")
    foreach(line IN LISTS comment)
      string(APPEND notices "  ${line}\n")
    endforeach()
    list(APPEND licenses ${component_licenses})
    list(APPEND names "${name}")
  endforeach()
  if(system)
    string(APPEND notices "\nThe plug-in and the tool also use these libraries of your system, which\n"
      "are not part of this package:\n")
    foreach(i IN LISTS system)
      string(JSON name GET "${json}" components ${i} name)
      string(APPEND notices "  ${name}\n")
    endforeach()
  endif()

  list(REMOVE_DUPLICATES licenses)
  set(license_paragraphs "")
  string(APPEND notices "\n\nLicence texts\n=============\n")
  foreach(license IN LISTS licenses)
    veltrano_license_text(text "${license}")
    string(APPEND notices "\n---- ${license} ----\n\n${text}")
    if(EXISTS /usr/share/common-licenses/${license})
      set(body " On Debian systems the complete text of this licence is in\n /usr/share/common-licenses/${license}.")
    else()
      veltrano_dep5_body(body "${text}")
    endif()
    string(APPEND license_paragraphs "\nLicense: ${license}\n${body}\n")
  endforeach()
  file(WRITE ${out_dir}/THIRD-PARTY-NOTICES.txt "${notices}")

  list(JOIN names ", " names_text)
  list(JOIN licenses " and " all_licenses)
  file(READ ${PROJECT_SOURCE_DIR}/packaging/LICENSE.txt product_license)
  veltrano_dep5_body(product_license "${product_license}")
  file(WRITE ${out_dir}/copyright
    "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
    "Upstream-Name: ${VELTRANO_PRODUCT_NAME}\n"
    "Upstream-Contact: ${VELTRANO_VENDOR} <${VELTRANO_EMAIL}>\n"
    "Source: ${VELTRANO_URL}\n"
    "\n"
    "Files: *\n"
    "Copyright: ${holders}\n"
    "License: Veltrano and ${all_licenses}\n"
    "Comment: The plug-in and the tool are ${VELTRANO_VENDOR}'s and include ${names_text}.\n"
    " THIRD-PARTY-NOTICES.txt beside this file says which part is under which licence.\n"
    "\n"
    "License: Veltrano\n${product_license}\n"
    "${license_paragraphs}")

  string(REPLACE "\"" "\\\"" names_literal "${names_text}")
  file(WRITE ${out_dir}/third_party_names.h
    "// Written by cmake/third_party.cmake from packaging/third-party/components.json.\n"
    "#pragma once\n"
    "#define VELTRANO_THIRD_PARTY_NAMES \"${names_literal}\"\n")
endfunction()

# Each shipped binary leaves the linker's map beside it, and the check reads
# them: `ThirdParty.EveryComponentHasNotices` in the tests, scripts/windows.sh
# for the cross build.
function(veltrano_third_party_check platform)
  set(maps "")
  foreach(target IN LISTS ARGN)
    if(TARGET ${target})
      get_target_property(dir ${target} BINARY_DIR)
      set(map ${dir}/${target}.map)
      target_link_options(${target} PRIVATE -Wl,-Map=${map})
      list(APPEND maps ${map})
    endif()
  endforeach()
  string(REPLACE ";" "\\;" maps_argument "${maps}")
  if(VELTRANO_BUILD_TESTS)
    add_test(NAME ThirdParty.EveryComponentHasNotices
      COMMAND ${CMAKE_COMMAND} -DMAPS=${maps_argument} -DPLATFORM=${platform}
        -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DBUILD_DIR=${PROJECT_BINARY_DIR}
        -P ${PROJECT_SOURCE_DIR}/cmake/third_party_check.cmake)
    add_test(NAME ThirdParty.CheckFailsWhenAnEntryIsMissing
      COMMAND ${CMAKE_COMMAND} -DMAPS=${maps_argument} -DPLATFORM=${platform}
        -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DBUILD_DIR=${PROJECT_BINARY_DIR} "-DWITHOUT=Dear ImGui"
        -P ${PROJECT_SOURCE_DIR}/cmake/third_party_check.cmake)
    set_tests_properties(ThirdParty.CheckFailsWhenAnEntryIsMissing PROPERTIES
      PASS_REGULAR_EXPRESSION "FAIL libimgui-dev: no notices entry")
  endif()
endfunction()
