# Compiles the Windows version resource (packaging/version.rc.in, filled from
# cmake/identity.cmake) with the toolchain's resource compiler and links it
# into a library. The resource is an object library of its own: the
# library's own compile definitions (some carry shell characters) stay off the
# resource compiler's command line.
function(veltrano_add_version_resource target)
  enable_language(RC)
  string(REPLACE "." "," VELTRANO_VERSION_COMMAS "${VELTRANO_VERSION}.0")
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/version.rc.in ${rc} @ONLY)
  add_library(${target}_version OBJECT ${rc})
  target_sources(${target} PRIVATE $<TARGET_OBJECTS:${target}_version>)
endfunction()
