# Fails when a translation misses a text of src/main: lupdate reads the sources into a copy of
# the .ts, and any "unfinished" entry there is a text without its translation.
#   cmake -DLUPDATE=<lupdate> -DTS_FILE=<kelvaro_xx.ts> -DMAIN_DIR=<src/main> -DINCLUDE_DIR=<src>
#         -DWORK_DIR=<scratch> -P KelvaroTranslationCheck.cmake
file(GLOB_RECURSE sources ${MAIN_DIR}/*.cpp ${MAIN_DIR}/*.h)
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
