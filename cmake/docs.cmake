# The documentation the packages ship, made at build time (target `docs`):
#   docs/manual.html        docs/manual.md through pandoc, one self-contained
#                           page with its pictures made by the built tool: the
#                           editor's screenshot (under Xvfb) and a render plot
#   docs/veltrano-comp.1.gz the man page, from docs/veltrano-comp.1.md
#   docs/changelog.Debian.gz  from CHANGELOG.md (packaging/debian_changelog.cmake)
# Needs pandoc, and xvfb-run for the screenshot (scripts/linux_packages.sh
# installs them).
function(veltrano_docs)
  find_program(VELTRANO_PANDOC pandoc REQUIRED)
  find_program(VELTRANO_XVFB_RUN xvfb-run REQUIRED)
  set(out ${PROJECT_BINARY_DIR}/docs)
  set(pictures ${out}/pictures)
  set(tool $<TARGET_FILE:veltrano-comp>)
  set(plugin ${PROJECT_BINARY_DIR}/bundles/${VELTRANO_LIBRARY_NAME}.clap)
  set(source ${PROJECT_SOURCE_DIR}/docs)

  add_custom_command(OUTPUT ${pictures}/render.png ${pictures}/screenshot.png
    COMMAND ${CMAKE_COMMAND} -E make_directory ${pictures}
    COMMAND ${tool} demo ${pictures}/demo --plugin ${plugin} > /dev/null
    COMMAND ${tool} render ${pictures}/demo/demo_in.wav ${pictures}/demo/render.wav --plugin ${plugin}
            --plot ${pictures}/render.png > /dev/null
    COMMAND ${VELTRANO_XVFB_RUN} -a -s "-screen 0 1920x1080x24"
            ${tool} screenshot ${pictures}/screenshot.png --plugin ${plugin} > /dev/null
    DEPENDS veltrano-comp veltrano_comp
    COMMENT "Making the manual's pictures with the built tool"
    VERBATIM)
  add_custom_command(OUTPUT ${out}/manual.html
    COMMAND ${VELTRANO_PANDOC} ${source}/manual.md --standalone --self-contained --toc
            --resource-path=${pictures} -o ${out}/manual.html
    DEPENDS ${source}/manual.md ${pictures}/render.png ${pictures}/screenshot.png
    COMMENT "Writing the manual (HTML)"
    VERBATIM)
  add_custom_command(OUTPUT ${out}/veltrano-comp.1.gz
    COMMAND ${VELTRANO_PANDOC} ${source}/veltrano-comp.1.md --standalone -t man -o ${out}/veltrano-comp.1
    COMMAND gzip -9nf ${out}/veltrano-comp.1
    DEPENDS ${source}/veltrano-comp.1.md
    COMMENT "Writing the man page"
    VERBATIM)
  add_custom_command(OUTPUT ${out}/changelog.Debian.gz
    COMMAND ${CMAKE_COMMAND} -DINPUT=${PROJECT_SOURCE_DIR}/CHANGELOG.md -DOUTPUT=${out}/changelog.Debian.gz
            -DPACKAGE=veltrano-comp "-DMAINTAINER=${VELTRANO_VENDOR} <${VELTRANO_EMAIL}>"
            -P ${PROJECT_SOURCE_DIR}/packaging/debian_changelog.cmake
    DEPENDS ${PROJECT_SOURCE_DIR}/CHANGELOG.md ${PROJECT_SOURCE_DIR}/packaging/debian_changelog.cmake
    COMMENT "Writing changelog.Debian.gz"
    VERBATIM)
  add_custom_target(docs ALL DEPENDS ${out}/manual.html ${out}/veltrano-comp.1.gz ${out}/changelog.Debian.gz)
endfunction()
