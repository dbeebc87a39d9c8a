# The program's own code without its main(), as one static library, for the
# fuzz targets that reach it (fuzz/) and for the replay of their kept inputs
# (tests/fuzz_replay/): the sources, definitions and include folders are the
# program's, so the targets run what the program runs.
function(tiffimport_cli_library name)
  if(TARGET ${name})
    return()
  endif()
  get_target_property(sources tiffimport SOURCES)
  list(FILTER sources EXCLUDE REGEX "tiffimport_main\\.cpp$|\\.rc$")
  list(TRANSFORM sources PREPEND ${PROJECT_SOURCE_DIR}/tools/ REGEX "^[^/]")
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}
    PRIVATE $<TARGET_PROPERTY:tiffimport,INCLUDE_DIRECTORIES>)
  target_compile_definitions(${name} PRIVATE $<TARGET_PROPERTY:tiffimport,COMPILE_DEFINITIONS>)
  find_package(Threads REQUIRED)
  target_link_libraries(${name} PUBLIC tiffimport_document velmora Threads::Threads ${CMAKE_DL_LIBS})
  project_warnings(${name})
endfunction()
