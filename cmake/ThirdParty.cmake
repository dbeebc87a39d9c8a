# Cross builds have no libtiff, libpng or zlib for their target on the build
# machine: cmake/third-party/third_party.sh builds them from Debian's source
# packages into a cache under build/ (one folder per target and versions,
# kept across builds and presets), and the find_package calls below find
# them there first.  The shared libraries are copied beside the program in
# the build tree (bin/ on Windows, lib/ elsewhere) so that the program, the
# converter and the tests load them as an installed program does.
option(TIFFIMPORT_THIRD_PARTY "Build zlib, libjpeg, libpng and libtiff for the target from Debian's sources"
  ${CMAKE_CROSSCOMPILING})
set(TIFFIMPORT_THIRD_PARTY_CACHE ${PROJECT_SOURCE_DIR}/build/third-party CACHE PATH
  "Where TIFFIMPORT_THIRD_PARTY keeps the libraries it built")

if(TIFFIMPORT_THIRD_PARTY)
  if(NOT CMAKE_TOOLCHAIN_FILE)
    message(FATAL_ERROR "TIFFIMPORT_THIRD_PARTY builds for a cross toolchain: set CMAKE_TOOLCHAIN_FILE")
  endif()
  execute_process(
    COMMAND bash ${PROJECT_SOURCE_DIR}/cmake/third-party/third_party.sh
            ${CMAKE_TOOLCHAIN_FILE} ${TIFFIMPORT_THIRD_PARTY_CACHE}
    OUTPUT_VARIABLE TIFFIMPORT_THIRD_PARTY_PREFIX OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE third_party_result)
  if(NOT third_party_result EQUAL 0)
    message(FATAL_ERROR "The libraries for the target could not be built (see the messages above)")
  endif()
  message(STATUS "Libraries for the target: ${TIFFIMPORT_THIRD_PARTY_PREFIX}")
  list(PREPEND CMAKE_FIND_ROOT_PATH ${TIFFIMPORT_THIRD_PARTY_PREFIX})

  if(WIN32)
    file(GLOB TIFFIMPORT_THIRD_PARTY_RUNTIME ${TIFFIMPORT_THIRD_PARTY_PREFIX}/bin/*.dll)
    file(COPY ${TIFFIMPORT_THIRD_PARTY_RUNTIME} DESTINATION ${CMAKE_BINARY_DIR}/bin)
    # The zip's tiffimport.exe and tiffconvert.dll load them from bin/.
    install(FILES ${TIFFIMPORT_THIRD_PARTY_RUNTIME} DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT program)
  else()
    file(GLOB TIFFIMPORT_THIRD_PARTY_RUNTIME ${TIFFIMPORT_THIRD_PARTY_PREFIX}/lib/*.so*)
    file(COPY ${TIFFIMPORT_THIRD_PARTY_RUNTIME} DESTINATION ${CMAKE_BINARY_DIR}/lib)
  endif()
endif()
