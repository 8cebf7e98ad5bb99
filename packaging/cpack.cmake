# The Linux packages, made by CPack from the install rules (cmake --install):
#   veltrano-comp-<version>-linux-x86_64.tar.gz   the install tree under usr/
#   veltrano-comp_<version>_amd64.deb             /usr/lib/clap, /usr/lib/vst3, /usr/bin
# into <build>/packages. Configure with the `package` preset (the system
# layout of cmake/install_layout.cmake), build, then run `cpack` in the build
# folder; scripts/release.sh does all of it. Whatever another part of the
# project installs is carried along without changes here. The `arm64-package`
# preset's cross build makes the same as veltrano-comp-<version>-linux-aarch64.tar.gz
# and veltrano-comp_<version>_arm64.deb.

# The processor as the tarball's name and the VST3 bundle's folder give it,
# and as Debian does: a cross build's, not the build machine's.
set(VELTRANO_PROCESSOR ${CMAKE_SYSTEM_PROCESSOR})
if(VELTRANO_PROCESSOR STREQUAL "aarch64")
  set(VELTRANO_DEB_ARCH arm64)
else()
  set(VELTRANO_DEB_ARCH amd64)
endif()
if(NOT VELTRANO_USER_INSTALL)
  install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${VELTRANO_DOC_INSTALL_DIR})
  # The licence and the third-party notices (cmake/third_party.cmake).
  install(FILES ${PROJECT_BINARY_DIR}/packaging/copyright ${PROJECT_BINARY_DIR}/packaging/THIRD-PARTY-NOTICES.txt
          DESTINATION ${VELTRANO_DOC_INSTALL_DIR})
  # The manual, the man page and the changelog (cmake/docs.cmake).
  include(${PROJECT_SOURCE_DIR}/cmake/docs.cmake)
  veltrano_docs()
  install(FILES ${PROJECT_BINARY_DIR}/docs/manual.html DESTINATION ${VELTRANO_DOC_INSTALL_DIR})
  # A version without a Debian revision makes a native package, whose
  # Debian-format changelog is changelog.gz.
  install(FILES ${PROJECT_BINARY_DIR}/docs/changelog.Debian.gz DESTINATION ${VELTRANO_DOC_INSTALL_DIR}
          RENAME changelog.gz)
  install(FILES ${PROJECT_BINARY_DIR}/docs/veltrano-comp.1.gz DESTINATION share/man/man1)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/INSTALL-linux.txt ${PROJECT_BINARY_DIR}/packaging/INSTALL.txt @ONLY)
  # At the tarball's top level only (packaging/cpack_stage.cmake): Debian
  # keeps installation notes out of an installed package.
  set(CPACK_VELTRANO_TARBALL_INSTALL_TXT ${PROJECT_BINARY_DIR}/packaging/INSTALL.txt)
endif()

set(CPACK_PACKAGE_NAME veltrano-comp)
set(CPACK_PACKAGE_VERSION ${VELTRANO_VERSION})
set(CPACK_PACKAGE_VENDOR ${VELTRANO_VENDOR})
set(CPACK_PACKAGE_CONTACT "${VELTRANO_VENDOR} <${VELTRANO_EMAIL}>")
set(CPACK_PACKAGE_HOMEPAGE_URL ${VELTRANO_URL})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${VELTRANO_PRODUCT_NAME}: stereo compressor plug-in (CLAP, VST3 and LV2)")
# Debian wraps the long description at 80 columns.
set(CPACK_PACKAGE_DESCRIPTION "Zero-latency, low-CPU compressor with Clean, Punch, Opto and FET circuits,\nM/S routing and a live gain-reduction history. The package holds the CLAP\nplug-in, the VST3 and LV2 bundles and the veltrano-comp command-line host.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/packaging/LICENSE.txt)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)
set(CPACK_GENERATOR TGZ DEB)
# The bundles' destinations are absolute (/usr/lib/clap ...): install into a
# staging root so that every rule, absolute or not, lands inside the package.
set(CPACK_SET_DESTDIR ON)
# One stripped library for the three formats, its symbols kept apart
# (packaging/cpack_stage.cmake); CPack's own stripping would reach only the
# tool and drop its symbols.
set(CPACK_STRIP_FILES OFF)
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/packaging/cpack_stage.cmake)
set(CPACK_PACKAGE_FILE_NAME veltrano-comp-${VELTRANO_VERSION}-linux-${VELTRANO_PROCESSOR})
# What packaging/cpack_stage.cmake needs of the build: where Debian puts this
# processor's libraries, the VST3 bundle's folder for it, and the binutils
# that read its binaries.
set(CPACK_VELTRANO_MULTIARCH ${CMAKE_LIBRARY_ARCHITECTURE})
set(CPACK_VELTRANO_VST3_ARCH ${VELTRANO_PROCESSOR}-linux)
set(CPACK_VELTRANO_STRIP ${CMAKE_STRIP})
set(CPACK_VELTRANO_OBJCOPY ${CMAKE_OBJCOPY})
set(CPACK_VELTRANO_READELF ${CMAKE_READELF})

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${VELTRANO_DEB_ARCH})
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The shared libraries the plug-in and the tool link, as dpkg-shlibdeps
# finds them (libc, libstdc++, libGL, libX11, libsndfile ...).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

include(CPack)
