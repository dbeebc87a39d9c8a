# Checks that the project's includes point one way: the host interface at the
# bottom, base/ (what the reader and the output share) above it, tiff/ and
# output/ beside each other, import/ on top; velmora sees only the host
# interface, and the host program only what is installed.  Within the
# program's command line (tools/cli) the folders are layered the same way:
#   platform   the system: files, the loader, signals, temporary files
#   console    what the program says: messages, progress, exit statuses
#   formats    what it writes besides documents: JSON, PNG, the report
#   pages      the filter's side: the module, pages, their conversion
#   documents  documents being read and written: locks, journals, the writer
#   batch, watch  many sources at once: --out-dir, the watched folder
#   commands   each command, its options and its run
#   program    on top: the command table, the command line, the help
# batch/, watch/ and documents/ carry out what a command was asked, so they
# may read its options (commands/*_options.h), nothing else of commands/.
#   cmake -DSOURCE_DIR=<project root> -P check_include_layers.cmake
set(allowed_host "host/")
set(allowed_velmora "host/;velmora/")
set(allowed_base "host/;base/")
set(allowed_tiff "host/;base/;tiff/")
set(allowed_output "host/;base/;output/")
set(allowed_resources "host/;base/")
set(allowed_import "host/;base/;tiff/;output/;import/")
set(allowed_tools "host/host_services.h;host/document_records.h;velmora/velmora.h;import/import_tiff.h;tools/")

set(outside_cli "host/host_services.h;velmora/velmora.h;import/import_tiff.h;tools/document/;tools/convert/")
set(cli_platform "platform/")
set(cli_console "${cli_platform};console/")
set(cli_formats "${cli_console};formats/")
set(cli_pages "${cli_console};pages/")
set(cli_documents "${cli_pages};formats/;documents/;commands/import_options.h")
set(cli_batch "${cli_documents};batch/")
set(cli_watch "${cli_documents};watch/;commands/watch_options.h")
set(cli_commands "${cli_batch};watch/;commands/")
set(cli_program "${cli_commands};program/")
set(cli_folders platform console formats pages documents batch watch commands program)

cmake_policy(SET CMP0057 NEW)
set(wrong "")
# Appends to `wrong` each include of a file below `folder` that begins with
# none of the prefixes `allowed`.
function(check_folder folder allowed)
  file(GLOB_RECURSE sources ${SOURCE_DIR}/${folder}/*.h ${SOURCE_DIR}/${folder}/*.cpp ${SOURCE_DIR}/${folder}/*.rc)
  foreach(source ${sources})
    file(STRINGS ${source} includes REGEX "^#[ \t]*include \"")
    foreach(line ${includes})
      string(REGEX REPLACE "^#[ \t]*include \"([^\"]*)\".*" "\\1" included "${line}")
      # Installed headers may be named by their installed path.
      string(REGEX REPLACE "^tiffimport/" "" included "${included}")
      set(ok FALSE)
      foreach(prefix ${allowed})
        string(FIND "${included}" "${prefix}" at)
        if(at EQUAL 0)
          set(ok TRUE)
        endif()
      endforeach()
      if(NOT ok)
        file(RELATIVE_PATH shown ${SOURCE_DIR} ${source})
        string(APPEND wrong "\n  ${shown} includes ${included}")
      endif()
    endforeach()
  endforeach()
  set(wrong "${wrong}" PARENT_SCOPE)
endfunction()

foreach(folder host velmora base tiff output resources import tools)
  check_folder(${folder} "${allowed_${folder}}")
endforeach()
# The same within tools/cli, each folder's includes checked against its
# layer.
foreach(folder ${cli_folders})
  set(allowed ${outside_cli})
  foreach(prefix ${cli_${folder}})
    list(APPEND allowed "tools/cli/${prefix}")
  endforeach()
  check_folder(tools/cli/${folder} "${allowed}")
endforeach()
# A folder the rules above do not name is a layer nobody placed.
file(GLOB cli_found LIST_DIRECTORIES true RELATIVE ${SOURCE_DIR}/tools/cli ${SOURCE_DIR}/tools/cli/*)
foreach(found ${cli_found})
  if(IS_DIRECTORY ${SOURCE_DIR}/tools/cli/${found} AND NOT found IN_LIST cli_folders)
    string(APPEND wrong "\n  tools/cli/${found} is in no layer")
  endif()
endforeach()
if(wrong)
  message(FATAL_ERROR "includes that point the wrong way:${wrong}")
endif()
