# The packages, built with CPack from the project's install rules:
#  - Debian (cpack -G DEB, the deb preset): libvelmora1 (the library, named
#    for its SONAME, and the filter module), libvelmora-dev (headers, the
#    link-time name, velmora.pc, the CMake package) and tiffimport (the
#    program and its manual page);
#  - Windows (cpack -G ZIP, the windows-zip preset): one zip of everything.
# Every package takes the version of project() in CMakeLists.txt.

set(CPACK_PACKAGE_NAME tiffimport)
set(CPACK_PACKAGE_VENDOR "The tiffimport developers")
set(CPACK_PACKAGE_CONTACT "The tiffimport developers <tiffimport@example.org>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "TIFF import filter for record-based documents")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_STRIP_FILES ON)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME windows-x86_64)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
  # One archive of every component, the README and the licence beside bin/.
  set(CPACK_ARCHIVE_COMPONENT_INSTALL OFF)
  install(FILES README.md DESTINATION . COMPONENT program)
  install(FILES LICENSE DESTINATION . RENAME LICENSE.txt COMPONENT program)
elseif(TIFFIMPORT_DEBIAN_LAYOUT)
  set(CPACK_GENERATOR DEB)
else()
  # Debian packages need the deb preset's layout (prefix /usr, no search
  # paths, the files Debian asks for); any other build packs a tarball.
  set(CPACK_GENERATOR TGZ)
endif()

# ---- Debian -------------------------------------------------------------
set(TIFFIMPORT_DEBIAN_REVISION 1)
set(TIFFIMPORT_DEBIAN_VERSION ${PROJECT_VERSION}-${TIFFIMPORT_DEBIAN_REVISION})
get_target_property(velmora_soversion velmora SOVERSION)
set(TIFFIMPORT_DEBIAN_RUNTIME_NAME libvelmora${velmora_soversion})

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL runtime development program)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${TIFFIMPORT_DEBIAN_REVISION})
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SOURCE tiffimport)
# Dependencies come from dpkg-shlibdeps.  The library's package carries a
# shlibs file, which tells dpkg-shlibdeps, for packages built against
# velmora, which libvelmora1 they need.  While these packages are built that
# file is in no installed package yet, so the same line is offered to
# dpkg-shlibdeps in a package folder of the build tree beside a link to the
# built library: the program's dependency on libvelmora1 is found like its
# dependency on libpng.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
if(TIFFIMPORT_DEBIAN_LAYOUT)
  set(velmora_shlibs_root ${PROJECT_BINARY_DIR}/debian/velmora-shlibs)
  file(WRITE ${velmora_shlibs_root}/DEBIAN/shlibs
    "libvelmora ${velmora_soversion} ${TIFFIMPORT_DEBIAN_RUNTIME_NAME} (>= ${TIFFIMPORT_DEBIAN_VERSION})\n")
  file(MAKE_DIRECTORY ${velmora_shlibs_root}/lib)
  file(CREATE_LINK ${CMAKE_LIBRARY_OUTPUT_DIRECTORY}/libvelmora.so.${velmora_soversion}
    ${velmora_shlibs_root}/lib/libvelmora.so.${velmora_soversion} SYMBOLIC)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${velmora_shlibs_root}/lib)
endif()

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME ${TIFFIMPORT_DEBIAN_RUNTIME_NAME})
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION
  "host core library velmora and the TIFF import filter module
velmora is the host core library of the tiffimport TIFF import filter: files,
memory, texts, status display, record writing and bitmap conversion for
document applications. This package also holds the filter module, which
imports bilevel, greyscale, palette and RGB TIFF images, uncompressed or
CCITT Modified Huffman, into record-based documents.")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libvelmora-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "${TIFFIMPORT_DEBIAN_RUNTIME_NAME} (= ${TIFFIMPORT_DEBIAN_VERSION})")
set(CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION
  "development files of velmora and the TIFF import filter
The headers, the pkg-config file velmora.pc and the CMake package tiffimport
for applications that embed the TIFF import filter: link velmora, load the
filter module and call ImportTIFF.")

set(CPACK_DEBIAN_PROGRAM_PACKAGE_NAME tiffimport)
set(CPACK_DEBIAN_PROGRAM_PACKAGE_SECTION graphics)
set(CPACK_COMPONENT_PROGRAM_DESCRIPTION
  "import TIFF images into record-based documents
tiffimport loads the TIFF import filter the way a document application does:
it imports TIFF files into a document, lists what a document holds and
renders an imported image to PNG.")

if(TIFFIMPORT_DEBIAN_LAYOUT)
  # Each package documents its copyright and its history in its own folder.
  string(TIMESTAMP TIFFIMPORT_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
  configure_file(cmake/debian/changelog.in ${PROJECT_BINARY_DIR}/debian/changelog @ONLY)
  tiffimport_gzip(${PROJECT_BINARY_DIR}/debian/changelog ${PROJECT_BINARY_DIR}/debian/changelog.Debian.gz)
  add_custom_target(debian_changelog ALL DEPENDS ${PROJECT_BINARY_DIR}/debian/changelog.Debian.gz)
  foreach(component runtime development program)
    string(TOUPPER ${component} upper)
    set(package ${CPACK_DEBIAN_${upper}_PACKAGE_NAME})
    install(FILES cmake/debian/copyright ${PROJECT_BINARY_DIR}/debian/changelog.Debian.gz
      DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package} COMPONENT ${component})
  endforeach()
  # The library's package runs ldconfig, so that its SONAME link exists.
  configure_file(cmake/debian/triggers ${PROJECT_BINARY_DIR}/debian/triggers COPYONLY)
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA ${PROJECT_BINARY_DIR}/debian/triggers)
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_STRICT_PERMISSION ON)
endif()

include(CPack)
