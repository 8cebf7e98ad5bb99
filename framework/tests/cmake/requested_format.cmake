# fw_add_plugin asked for FORMAT where no adapter of it is built (script
# mode has no targets at all): the configuration must fail, saying why.
include(${CMAKE_CURRENT_LIST_DIR}/../../../cmake/plugin.cmake)
fw_add_plugin(some_plugin SOURCES module.cpp FORMATS ${FORMAT})
message(STATUS "fw_add_plugin made some_plugin without ${FORMAT}")
