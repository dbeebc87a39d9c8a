# The api_reference target: the HTML reference of the installed headers in
# <build>/reference/html, from the Doxyfile in the project folder.  It fails
# on any doxygen warning, an undocumented public name first of all.
find_program(TIFFIMPORT_DOXYGEN doxygen)
if(TIFFIMPORT_DOXYGEN)
  set(TIFFIMPORT_REFERENCE_DIR ${PROJECT_BINARY_DIR}/reference)
  add_custom_target(api_reference
    COMMAND ${CMAKE_COMMAND} -E make_directory ${TIFFIMPORT_REFERENCE_DIR}
    COMMAND ${CMAKE_COMMAND} -E env TIFFIMPORT_VERSION=${PROJECT_VERSION}
      TIFFIMPORT_REFERENCE_DIR=${TIFFIMPORT_REFERENCE_DIR} ${TIFFIMPORT_DOXYGEN} Doxyfile
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    COMMENT "API reference in ${TIFFIMPORT_REFERENCE_DIR}/html"
    VERBATIM)
endif()
