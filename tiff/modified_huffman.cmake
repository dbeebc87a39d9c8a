# The Modified Huffman decoder of TIFF compression 2; included from
# tiff/CMakeLists.txt.
target_sources(tiff_filter_core PRIVATE ${CMAKE_CURRENT_LIST_DIR}/modified_huffman.cpp)
