# The fuzz targets and what each links, for fuzz/ (libFuzzer) and for
# tests/fuzz_replay/ (the kept inputs replayed under ctest).
include(${CMAKE_CURRENT_LIST_DIR}/cli_library.cmake)

set(TIFFIMPORT_FUZZ_TARGETS fuzz_import fuzz_modified_huffman fuzz_document)
if(TARGET tiffimport)
  list(APPEND TIFFIMPORT_FUZZ_TARGETS fuzz_pages fuzz_info fuzz_text_inputs fuzz_beside_document)
endif()
# The libtiff page conversion of --convert, where libtiff is found.
if(TARGET tiffconvert)
  list(APPEND TIFFIMPORT_FUZZ_TARGETS fuzz_convert_page)
endif()

# The converter's sources as a static library: the shared one exports only
# its C interface, and the fuzz target calls what lies behind it.
function(tiffimport_convert_library name)
  if(TARGET ${name})
    return()
  endif()
  get_target_property(sources tiffconvert SOURCES)
  list(TRANSFORM sources PREPEND ${PROJECT_SOURCE_DIR}/tools/convert/ REGEX "^[^/]")
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_compile_definitions(${name} PRIVATE $<TARGET_PROPERTY:tiffconvert,COMPILE_DEFINITIONS>)
  find_package(TIFF 4.5 REQUIRED)
  target_link_libraries(${name} PUBLIC TIFF::TIFF)
  project_warnings(${name})
endfunction()

# Links target, built from fuzz/<kind>.cpp, with what that kind reaches.
function(tiffimport_fuzz_target_links target kind)
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PRIVATE tiff_filter_core velmora)
  project_warnings(${target})
  if(kind STREQUAL fuzz_document OR kind STREQUAL fuzz_import)
    target_link_libraries(${target} PRIVATE tiffimport_document)
  elseif(kind STREQUAL fuzz_convert_page)
    tiffimport_convert_library(tiffimport_fuzz_convert)
    target_link_libraries(${target} PRIVATE tiffimport_fuzz_convert)
  elseif(kind MATCHES "^fuzz_(pages|info|text_inputs|beside_document)$")
    tiffimport_cli_library(tiffimport_fuzz_cli)
    target_link_libraries(${target} PRIVATE tiffimport_fuzz_cli)
    target_compile_definitions(${target} PRIVATE TIFFIMPORT_FUZZ_MODULE="$<TARGET_FILE:tiff_import_filter>")
    add_dependencies(${target} tiff_import_filter)
  endif()
endfunction()
