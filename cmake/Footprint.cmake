# What the program and its libraries cost a process to start and to hold:
# the pages of code and tables it maps in, the relocations and symbol look-ups
# the loader does before main.  The filter's import holds one row and a
# window, so most of the resident memory of an import is the binaries
# themselves; these settings keep that to what the process runs.
include(CheckLinkerFlag)

# The C++ runtime linked into each binary, only the parts it uses, instead of
# the shared libstdc++: that library is 2 MiB of code and tables, most of
# which its own start-up and relocation touches (with libm and libgcc_s,
# which come with it), against a few hundred KiB that the program uses.  Its
# symbols stay private to each binary, so that an application embedding
# velmora keeps its own runtime, and since velmora's interface is C, no C++
# object crosses from one runtime to another.  Not with the sanitizers (they
# replace the runtime's allocation), nor for the Debian packages (Debian's
# rule is the shared system libraries), nor on Windows (its toolchain file
# links the runtime statically already).
set(static_runtime_default OFF)
if(NOT WIN32 AND CMAKE_CXX_COMPILER_ID MATCHES "^(GNU|Clang)$" AND NOT TIFFIMPORT_DEBIAN_LAYOUT
   AND NOT "${CMAKE_CXX_FLAGS} ${CMAKE_EXE_LINKER_FLAGS}" MATCHES "-fsanitize")
  set(static_runtime_default ON)
endif()
option(TIFFIMPORT_STATIC_CXX_RUNTIME "Link the C++ runtime into the program and its libraries"
  ${static_runtime_default})

if(NOT WIN32 AND NOT TIFFIMPORT_DEBIAN_LAYOUT)
  # Relative relocations packed as a bitmap (DT_RELR): the position-
  # independent binaries' thousands of pointer fix-ups take a few KiB
  # instead of 24 bytes each.  The binaries then need glibc 2.36, which
  # dpkg-shlibdeps does not see, so the Debian packages go without.
  # GNU ld packs them on x86-64 and AArch64 only; elsewhere (s390x) it takes
  # the option, warns that it ignores it and links without.
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|aarch64|arm64)$")
    check_linker_flag(CXX "-Wl,-z,pack-relative-relocs" TIFFIMPORT_LINKER_PACKS_RELOCS)
    set(tiffimport_pack_relocs ${TIFFIMPORT_LINKER_PACKS_RELOCS})
  endif()
endif()

# Link options for a binary that a process loads: the program, velmora and
# the filter module.  --as-needed records only the libraries a binary calls
# (the C++ driver names libstdc++ and libm for every one), -O1 makes the
# symbol hash tables shorter, --gc-sections leaves out the code and data no
# exported symbol or entry point reaches.
function(tiffimport_lean_link target)
  if(WIN32)
    return()
  endif()
  target_link_options(${target} PRIVATE -Wl,--as-needed -Wl,-O1 -Wl,--gc-sections)
  if(tiffimport_pack_relocs)
    target_link_options(${target} PRIVATE -Wl,-z,pack-relative-relocs)
  endif()
  if(TIFFIMPORT_STATIC_CXX_RUNTIME)
    target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc
      -Wl,--exclude-libs,libstdc++.a:libsupc++.a:libgcc.a:libgcc_eh.a)
  endif()
endfunction()

# The program's own code: run once per command, never in the import's inner
# loops (those are the filter's and velmora's), so it is compiled for size,
# each function in a section of its own for --gc-sections.
function(tiffimport_compact_code target)
  target_compile_options(${target} PRIVATE
    $<$<AND:$<COMPILE_LANGUAGE:C,CXX>,$<NOT:$<CONFIG:Debug>>>:-Os>
    $<$<COMPILE_LANGUAGE:C,CXX>:-ffunction-sections;-fdata-sections>)
endfunction()
