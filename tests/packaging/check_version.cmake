# Checks that the one version of the project reaches every place that shows
# it: the program's --version and manual page, velmora.pc, the CMake
# package's version file, the library's file name and the packages'
# configuration.
#   cmake -DVERSION=... -DTOOL=... [-DEMULATOR=...] -DMANUAL_PAGE=... -DBUILD_DIR=... -DLIBRARY=...
#         -P check_version.cmake
set(faults "")
macro(expect what actual)
  if(NOT "${actual}" STREQUAL "${VERSION}")
    string(APPEND faults "\n  ${what}: '${actual}', expected '${VERSION}'")
  endif()
endmacro()

execute_process(COMMAND ${EMULATOR} ${TOOL} --version OUTPUT_VARIABLE tool_output
  OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE result)
string(REGEX REPLACE "^tiffimport " "" tool_version "${tool_output}")
expect("tiffimport --version (exit ${result})" "${tool_version}")

# The manual page is read before installing too, so it names the version
# itself: .TH TIFFIMPORT 1 "date" "tiffimport X" ...
file(STRINGS ${MANUAL_PAGE} title_line REGEX "^\\.TH ")
string(REGEX REPLACE "^.*\"tiffimport ([^\"]*)\".*$" "\\1" manual_version "${title_line}")
expect("the .TH line of ${MANUAL_PAGE}" "${manual_version}")

# Windows writes velmora.pc at configure time; elsewhere the installation
# finishes it from velmora.pc.in, which already names the version.
set(pc_file ${BUILD_DIR}/package/velmora.pc.in)
if(NOT EXISTS ${pc_file})
  set(pc_file ${BUILD_DIR}/package/velmora.pc)
endif()
file(STRINGS ${pc_file} pc_line REGEX "^Version: ")
string(REGEX REPLACE "^Version: " "" pc_version "${pc_line}")
expect("velmora.pc" "${pc_version}")

set(PACKAGE_FIND_VERSION ${VERSION})
include(${BUILD_DIR}/package/tiffimportConfigVersion.cmake)
expect("tiffimportConfigVersion.cmake" "${PACKAGE_VERSION}")
if(NOT PACKAGE_VERSION_EXACT)
  string(APPEND faults "\n  tiffimportConfigVersion.cmake does not take ${VERSION} as exact")
endif()

# On ELF systems the library's real name ends with the version.
get_filename_component(library_name ${LIBRARY} NAME)
if(library_name MATCHES "\\.so\\.")
  string(REGEX REPLACE "^.*\\.so\\." "" library_version "${library_name}")
  expect("${library_name}" "${library_version}")
endif()

include(${BUILD_DIR}/CPackConfig.cmake)
expect("CPACK_PACKAGE_VERSION" "${CPACK_PACKAGE_VERSION}")

if(faults)
  message(FATAL_ERROR "the version differs:${faults}")
endif()
