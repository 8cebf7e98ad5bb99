# Where `cmake --install` puts things. By default the plug-ins go into the
# user's folders (~/.clap, ~/.vst3) and nothing else is installed. With
# VELTRANO_INSTALL_PREFIX set to a system folder (/usr/lib, as the `package`
# preset does for the Linux packages) they go into <prefix>/clap and
# <prefix>/vst3, and the command-line tool and the documentation are
# installed under CMAKE_INSTALL_PREFIX (bin, share/doc/veltrano-comp).
# Cross builds for Windows are packaged only (cmake/windows_packages.cmake).
set(VELTRANO_INSTALL_PREFIX "" CACHE PATH
    "Where .clap and .vst3 go system-wide, for example /usr/lib; empty: the user's ~/.clap and ~/.vst3")

# The user's home is read at every configure, never cached: a build folder
# configured by another user, or with another HOME, still installs into the
# current one. For the user layout VELTRANO_INSTALL_PREFIX reads as the home
# (a plain variable over the empty cache entry), so install rules that test
# `VELTRANO_INSTALL_PREFIX STREQUAL "$ENV{HOME}"` pick the user's folders;
# an older default that cached the home itself counts as the user layout too.
if(VELTRANO_INSTALL_PREFIX STREQUAL "" OR VELTRANO_INSTALL_PREFIX STREQUAL "$ENV{HOME}")
  if(NOT WIN32 AND "$ENV{HOME}" STREQUAL "")
    message(FATAL_ERROR "HOME is not set: give VELTRANO_INSTALL_PREFIX for a system-wide installation")
  endif()
  set(VELTRANO_INSTALL_PREFIX "$ENV{HOME}")
  set(VELTRANO_USER_INSTALL ON)
  set(VELTRANO_CLAP_INSTALL_DIR $ENV{HOME}/.clap)
  set(VELTRANO_VST3_INSTALL_DIR $ENV{HOME}/.vst3)
  set(VELTRANO_LV2_INSTALL_DIR $ENV{HOME}/.lv2)
else()
  set(VELTRANO_USER_INSTALL OFF)
  set(VELTRANO_CLAP_INSTALL_DIR ${VELTRANO_INSTALL_PREFIX}/clap)
  set(VELTRANO_VST3_INSTALL_DIR ${VELTRANO_INSTALL_PREFIX}/vst3)
  set(VELTRANO_LV2_INSTALL_DIR ${VELTRANO_INSTALL_PREFIX}/lv2)
endif()
set(VELTRANO_TOOL_INSTALL_DIR bin)
set(VELTRANO_DOC_INSTALL_DIR share/doc/veltrano-comp)
