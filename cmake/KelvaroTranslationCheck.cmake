# Fails when a translation misses a text of the folders read (src/main and the modules whose
# texts reach the rider): lupdate reads their sources into a copy of the .ts, and any
# "unfinished" entry there is a text without its translation.
#   cmake -DLUPDATE=<lupdate> -DTS_FILE=<kelvaro_xx.ts> -DSOURCE_DIRS=<src/main,src/api_client>
#         -DINCLUDE_DIR=<src> -DWORK_DIR=<scratch> -P KelvaroTranslationCheck.cmake
string(REPLACE "," ";" source_dirs "${SOURCE_DIRS}")
set(sources)
foreach(dir IN LISTS source_dirs)
  file(GLOB_RECURSE found ${dir}/*.cpp ${dir}/*.h)
  list(APPEND sources ${found})
endforeach()
if(NOT sources)
  message(FATAL_ERROR "No sources in ${SOURCE_DIRS}")
endif()
get_filename_component(name ${TS_FILE} NAME)
file(MAKE_DIRECTORY ${WORK_DIR})
set(copy ${WORK_DIR}/${name})
configure_file(${TS_FILE} ${copy} COPYONLY)
execute_process(
  COMMAND ${LUPDATE} -silent -no-obsolete -locations none -I ${INCLUDE_DIR} ${sources} -ts ${copy}
  RESULT_VARIABLE result
  TIMEOUT 120)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "lupdate failed on ${name}: ${result}")
endif()
file(STRINGS ${copy} unfinished REGEX "type=\"unfinished\"")
list(LENGTH unfinished count)
if(count GREATER 0)
  file(STRINGS ${copy} sources_lines REGEX "<source>")
  message(FATAL_ERROR "${name}: ${count} text(s) without a translation. Run "
    "`cmake --build build/debug --target update_translations` and translate the entries "
    "marked unfinished in translations/${name}.")
endif()
message(STATUS "${name}: every text translated")
