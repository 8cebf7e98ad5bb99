# Dear ImGui as Debian ships it (libimgui-dev): a static, position-independent
# library with the OpenGL 3 renderer built in.
if(NOT TARGET imgui::imgui)
  find_package(OpenGL REQUIRED)
  find_path(IMGUI_INCLUDE_DIR imgui.h PATH_SUFFIXES imgui REQUIRED)
  find_library(IMGUI_LIBRARY NAMES imgui REQUIRED)
  add_library(imgui::imgui STATIC IMPORTED)
  set_target_properties(imgui::imgui PROPERTIES
    IMPORTED_LOCATION ${IMGUI_LIBRARY}
    INTERFACE_INCLUDE_DIRECTORIES ${IMGUI_INCLUDE_DIR}
    INTERFACE_LINK_LIBRARIES "OpenGL::GL;m")
endif()
