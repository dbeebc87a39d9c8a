# Warnings are errors in the project's own code, with g++ and clang alike.
function(project_warnings target)
  # C and C++ only: a Windows build also compiles resource scripts.
  target_compile_options(${target} PRIVATE
    "$<$<COMPILE_LANGUAGE:C,CXX>:-Wall;-Wextra;-Wshadow;-Wnon-virtual-dtor;-Werror>")
endfunction()
