# Where and how the project installs: the header folder, the search path the
# installed binaries carry, the Windows version resources and the manual page.

# The headers go into a folder of their own, so that host/, import/ and
# velmora/ cannot clash with another package's headers of the same name.
set(TIFFIMPORT_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/tiffimport)

# Installed into a folder the dynamic linker searches anyway (/usr/lib/<arch>
# for the Debian packages), the binaries need no search path of their own,
# and Debian forbids one; anywhere else they find velmora relative to
# themselves, so that an installed tree works wherever it is put.
if(NOT WIN32 AND NOT CMAKE_INSTALL_FULL_LIBDIR IN_LIST CMAKE_CXX_IMPLICIT_LINK_DIRECTORIES)
  set(TIFFIMPORT_INSTALL_RPATH ON)
else()
  set(TIFFIMPORT_INSTALL_RPATH OFF)
endif()

# Debian wants compressed manual pages and a copyright file and changelog
# for each package; the deb preset turns this on.
option(TIFFIMPORT_DEBIAN_LAYOUT "Install the files as the Debian packages hold them" OFF)

# A Windows binary carries the project's version as a VERSIONINFO resource,
# so that Explorer and installers can read it.
function(tiffimport_version_resource target description)
  if(NOT WIN32)
    return()
  endif()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    set(VERSION_FILE_TYPE VFT_APP)
  else()
    set(VERSION_FILE_TYPE VFT_DLL)
  endif()
  set(VERSION_DESCRIPTION "${description}")
  set(VERSION_FILE_NAME "$<TARGET_FILE_NAME:${target}>")
  set(VERSION_INTERNAL_NAME "${target}")
  configure_file(${PROJECT_SOURCE_DIR}/cmake/version.rc.in ${CMAKE_CURRENT_BINARY_DIR}/${target}-version.rc.in @ONLY)
  file(GENERATE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/${target}-version.rc
    INPUT ${CMAKE_CURRENT_BINARY_DIR}/${target}-version.rc.in)
  target_sources(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/${target}-version.rc)
endfunction()

# gzip -n leaves out the name and time, so that the package is reproducible.
function(tiffimport_gzip source output)
  add_custom_command(OUTPUT ${output}
    COMMAND gzip -9nc ${source} > ${output}
    DEPENDS ${source} COMMENT "Compressing ${source}")
endfunction()

function(tiffimport_install_manual_page page)
  get_filename_component(name ${page} NAME)
  string(REGEX MATCH "[0-9]$" section ${name})
  set(source ${CMAKE_CURRENT_SOURCE_DIR}/${page})
  if(TIFFIMPORT_DEBIAN_LAYOUT)
    set(compressed ${CMAKE_CURRENT_BINARY_DIR}/${name}.gz)
    tiffimport_gzip(${source} ${compressed})
    add_custom_target(manual_page_${name} ALL DEPENDS ${compressed})
    set(source ${compressed})
  endif()
  install(FILES ${source} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section} COMPONENT program)
endfunction()
