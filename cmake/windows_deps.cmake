# The Windows cross build's dependencies, from Debian packages only (included
# right after project() by the `windows` preset):
#   - nlohmann-json, stb and Google Highway (the fast engine uses its headers
#     only): header-only, the build machine's Debian headers,
#     reached through a folder that holds just them (never all of /usr/include,
#     whose C library headers are not the target's);
#   - Dear ImGui: compiled here from Debian's source package of imgui, with
#     the configuration Debian builds libimgui-dev with (the system's stb
#     glyph rasteriser and rectangle packer, their code compiled by fw_stb).
set(VELTRANO_DEBIAN_INCLUDE_DIR /usr/include CACHE PATH "Where Debian's header-only packages install")
set(VELTRANO_IMGUI_SOURCE_DIR ${PROJECT_BINARY_DIR}/_deps/imgui-src CACHE PATH
    "Unpacked Debian source package of imgui (scripts/windows.sh fetches it)")

# windows.h would otherwise define min and max macros and the rarely used
# parts of the API.
add_compile_definitions(NOMINMAX WIN32_LEAN_AND_MEAN)

set(header_dir ${PROJECT_BINARY_DIR}/_deps/headers)
file(MAKE_DIRECTORY ${header_dir})
foreach(package_dir IN ITEMS nlohmann stb hwy)
  if(NOT EXISTS ${VELTRANO_DEBIAN_INCLUDE_DIR}/${package_dir})
    message(FATAL_ERROR "${VELTRANO_DEBIAN_INCLUDE_DIR}/${package_dir} is missing: run scripts/windows.sh")
  endif()
  file(CREATE_LINK ${VELTRANO_DEBIAN_INCLUDE_DIR}/${package_dir} ${header_dir}/${package_dir} SYMBOLIC)
endforeach()
include_directories(SYSTEM ${header_dir})
set(VELTRANO_HWY_INCLUDE_DIR ${header_dir} CACHE PATH "Google Highway's headers for the cross build" FORCE)

# find_package(nlohmann_json) finds this package description of the same
# headers instead of the build machine's.
file(GLOB_RECURSE json_version_headers ${VELTRANO_DEBIAN_INCLUDE_DIR}/nlohmann/*.hpp)
set(json_header "")
foreach(header IN LISTS json_version_headers)
  file(STRINGS ${header} lines REGEX "#define NLOHMANN_JSON_VERSION_M")
  string(APPEND json_header "${lines};")
endforeach()
string(REGEX MATCH "NLOHMANN_JSON_VERSION_MAJOR ([0-9]+)" _ "${json_header}")
set(json_major ${CMAKE_MATCH_1})
string(REGEX MATCH "NLOHMANN_JSON_VERSION_MINOR ([0-9]+)" _ "${json_header}")
set(json_minor ${CMAKE_MATCH_1})
set(json_config_dir ${PROJECT_BINARY_DIR}/_deps/nlohmann_json)
file(WRITE ${json_config_dir}/nlohmann_jsonConfig.cmake
  "if(NOT TARGET nlohmann_json::nlohmann_json)\n"
  "  add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)\n"
  "  set_target_properties(nlohmann_json::nlohmann_json PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${header_dir})\n"
  "endif()\n")
file(WRITE ${json_config_dir}/nlohmann_jsonConfigVersion.cmake
  "set(PACKAGE_VERSION ${json_major}.${json_minor})\n"
  "set(PACKAGE_VERSION_COMPATIBLE FALSE)\n"
  "if(NOT PACKAGE_FIND_VERSION_MAJOR OR PACKAGE_FIND_VERSION_MAJOR EQUAL ${json_major})\n"
  "  set(PACKAGE_VERSION_COMPATIBLE TRUE)\n"
  "endif()\n")
set(nlohmann_json_DIR ${json_config_dir} CACHE PATH "nlohmann-json for the cross build" FORCE)

# Dear ImGui: the core and the OpenGL 3 and OpenGL 2 renderers, as in libimgui-dev.
if(NOT EXISTS ${VELTRANO_IMGUI_SOURCE_DIR}/imgui.cpp)
  message(FATAL_ERROR "No imgui sources in ${VELTRANO_IMGUI_SOURCE_DIR}: run scripts/windows.sh")
endif()
add_library(veltrano_imgui STATIC
  ${VELTRANO_IMGUI_SOURCE_DIR}/imgui.cpp
  ${VELTRANO_IMGUI_SOURCE_DIR}/imgui_draw.cpp
  ${VELTRANO_IMGUI_SOURCE_DIR}/imgui_tables.cpp
  ${VELTRANO_IMGUI_SOURCE_DIR}/imgui_widgets.cpp
  ${VELTRANO_IMGUI_SOURCE_DIR}/backends/imgui_impl_opengl2.cpp
  ${VELTRANO_IMGUI_SOURCE_DIR}/backends/imgui_impl_opengl3.cpp
)
target_include_directories(veltrano_imgui PUBLIC ${VELTRANO_IMGUI_SOURCE_DIR})
# The OpenGL 2 renderer calls OpenGL directly (the OpenGL 3 one loads it).
target_link_libraries(veltrano_imgui PUBLIC opengl32)
target_compile_definitions(veltrano_imgui PUBLIC
  IMGUI_DISABLE_STB_RECT_PACK_IMPLEMENTATION
  "IMGUI_STB_RECT_PACK_FILENAME=<stb/stb_rect_pack.h>"
  IMGUI_DISABLE_STB_TRUETYPE_IMPLEMENTATION
  "IMGUI_STB_TRUETYPE_FILENAME=<stb/stb_truetype.h>")
target_compile_options(veltrano_imgui PRIVATE -w)  # third-party code, as shipped

# Imported, like the Linux one, so framework/gui can append the stb code.
add_library(imgui::imgui INTERFACE IMPORTED)
set_target_properties(imgui::imgui PROPERTIES INTERFACE_LINK_LIBRARIES "veltrano_imgui;opengl32")
