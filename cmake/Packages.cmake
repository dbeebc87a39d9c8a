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

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL runtime development program)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${TIFFIMPORT_DEBIAN_REVISION})
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SOURCE tiffimport)
# Dependencies come from dpkg-shlibdeps.  Each library's package carries a
# shlibs file, which tells dpkg-shlibdeps, for packages built against the
# library, which package they need.  While these packages are built those
# files are in no installed package yet, so the same lines are offered to
# dpkg-shlibdeps in a package folder of the build tree beside links to the
# built libraries: the program's dependency on libvelmora1 is found like its
# dependency on libpng.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(shlibs_root ${PROJECT_BINARY_DIR}/debian/shlibs-offered)
if(TIFFIMPORT_DEBIAN_LAYOUT)
  file(WRITE ${shlibs_root}/DEBIAN/shlibs "")
  file(MAKE_DIRECTORY ${shlibs_root}/lib)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${shlibs_root}/lib)
endif()

# A shared library's package, named for its SONAME (Debian policy 8.1), in
# component `component`; the development package depends on its version.
function(tiffimport_library_package component target)
  get_target_property(soversion ${target} SOVERSION)
  get_target_property(name ${target} OUTPUT_NAME)
  if(NOT name)
    set(name ${target})
  endif()
  string(TOUPPER ${component} upper)
  set(package lib${name}${soversion})
  set(CPACK_DEBIAN_${upper}_PACKAGE_NAME ${package} PARENT_SCOPE)
  set(CPACK_DEBIAN_${upper}_PACKAGE_SECTION libs PARENT_SCOPE)
  set(dependency "${package} (= ${TIFFIMPORT_DEBIAN_VERSION})")
  if(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS)
    set(dependency "${CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS}, ${dependency}")
  endif()
  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "${dependency}" PARENT_SCOPE)
  if(TIFFIMPORT_DEBIAN_LAYOUT)
    file(APPEND ${shlibs_root}/DEBIAN/shlibs "lib${name} ${soversion} ${package} (>= ${TIFFIMPORT_DEBIAN_VERSION})\n")
    file(CREATE_LINK ${CMAKE_LIBRARY_OUTPUT_DIRECTORY}/lib${name}.so.${soversion}
      ${shlibs_root}/lib/lib${name}.so.${soversion} SYMBOLIC)
    # The library's package runs ldconfig, so that its SONAME link exists.
    set(CPACK_DEBIAN_${upper}_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/cmake/debian/triggers PARENT_SCOPE)
    set(CPACK_DEBIAN_${upper}_PACKAGE_CONTROL_STRICT_PERMISSION ON PARENT_SCOPE)
  endif()
endfunction()

tiffimport_library_package(runtime velmora)
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION
  "host core library velmora and the TIFF import filter module
velmora is the host core library of the tiffimport TIFF import filter: files,
memory, texts, status display, record writing and bitmap conversion for
document applications. This package also holds the filter module, which
imports bilevel, greyscale, palette and RGB TIFF images, uncompressed or
CCITT Modified Huffman, into record-based documents.")

# The page converter, where libtiff was found: a library of its own.
if(TARGET tiffconvert)
  list(APPEND CPACK_COMPONENTS_ALL convert)
  tiffimport_library_package(convert tiffconvert)
  # tiffimport opens the converter only when a page needs it (dlopen), so
  # dpkg-shlibdeps cannot see the need: the program recommends it.
  list(APPEND TIFFIMPORT_PROGRAM_RECOMMENDS "${CPACK_DEBIAN_CONVERT_PACKAGE_NAME} (= ${TIFFIMPORT_DEBIAN_VERSION})")
  set(CPACK_COMPONENT_CONVERT_DESCRIPTION
    "TIFF page converter for the TIFF import filter
tiffconvert rewrites, through libtiff, the TIFF pages that the import filter
refuses for their compression or layout into temporary TIFF files that it
imports: one uncompressed strip, top-left orientation, the page's kind kept.")
endif()

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libvelmora-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION
  "development files of velmora and the TIFF import filter
The headers, the pkg-config file velmora.pc and the CMake package tiffimport
for applications that embed the TIFF import filter: link velmora, load the
filter module and call ImportTIFF.")

# libpng too is opened only when an image is rendered, so the program
# recommends Debian's package of the libpng it was compiled against; without
# it, render says what to install.
get_target_property(program_renders tiffimport TIFFIMPORT_RENDERS)
if(program_renders)
  list(APPEND TIFFIMPORT_PROGRAM_RECOMMENDS "libpng16-16")
endif()
list(JOIN TIFFIMPORT_PROGRAM_RECOMMENDS ", " CPACK_DEBIAN_PROGRAM_PACKAGE_RECOMMENDS)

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
  foreach(component IN LISTS CPACK_COMPONENTS_ALL)
    string(TOUPPER ${component} upper)
    set(package ${CPACK_DEBIAN_${upper}_PACKAGE_NAME})
    install(FILES cmake/debian/copyright ${PROJECT_BINARY_DIR}/debian/changelog.Debian.gz
      DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package} COMPONENT ${component})
  endforeach()
endif()

include(CPack)
