# Warnings are errors in the project's own code, with g++ and clang alike.
function(project_warnings target)
  # C and C++ only: a Windows build also compiles resource scripts.
  target_compile_options(${target} PRIVATE
    "$<$<COMPILE_LANGUAGE:C,CXX>:-Wall;-Wextra;-Wshadow;-Wnon-virtual-dtor;-Werror>")
  # g++ 12 at -O3 takes `"w" + std::to_string(n)` for an overlapping copy of
  # 2^63 bytes (GCC bug 105329); that one warning is wrong there, so the
  # optimised build would not build at all.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12
     AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${target} PRIVATE "$<$<COMPILE_LANGUAGE:CXX>:-Wno-restrict>")
  endif()
endfunction()
