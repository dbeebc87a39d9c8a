# Runs doxygen on the project's Doxyfile, as the api_reference target does.
#   cmake -DDOXYGEN=... -DSOURCE_DIR=... -DWORK_DIR=... [-DEXTRA_INPUT=header] -P check_api_reference.cmake
# Without EXTRA_INPUT the reference must build without a warning.  With it,
# the header (which declares one name without documentation) is added to the
# input, and the build must fail naming that header.
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
file(READ ${SOURCE_DIR}/Doxyfile config)
if(DEFINED EXTRA_INPUT)
  string(APPEND config "INPUT += ${EXTRA_INPUT}\n")
endif()
file(WRITE ${WORK_DIR}/Doxyfile "${config}")
execute_process(COMMAND ${CMAKE_COMMAND} -E env TIFFIMPORT_VERSION=0 TIFFIMPORT_REFERENCE_DIR=${WORK_DIR}
    ${DOXYGEN} ${WORK_DIR}/Doxyfile
  WORKING_DIRECTORY ${SOURCE_DIR}
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
if(NOT DEFINED EXTRA_INPUT)
  if(NOT result EQUAL 0 OR NOT errors STREQUAL "")
    message(FATAL_ERROR "the API reference does not build cleanly (exit ${result}):\n${errors}")
  endif()
  if(NOT EXISTS ${WORK_DIR}/html/index.html)
    message(FATAL_ERROR "doxygen wrote no ${WORK_DIR}/html/index.html")
  endif()
else()
  get_filename_component(name ${EXTRA_INPUT} NAME)
  if(result EQUAL 0)
    message(FATAL_ERROR "doxygen accepted ${EXTRA_INPUT}, which has an undocumented name")
  endif()
  if(NOT errors MATCHES "${name}:[0-9]+: (warning|error): Member UndocumentedHostCall")
    message(FATAL_ERROR "doxygen failed, but not on ${name}:\n${errors}")
  endif()
endif()
