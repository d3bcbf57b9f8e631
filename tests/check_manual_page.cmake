# cmake -DGROFF=path -DPAGE=path -P check_manual_page.cmake
# Fails when groff reports any warning while formatting the page.
execute_process(COMMAND ${GROFF} -ww -z -t -man ${PAGE}
    RESULT_VARIABLE rc ERROR_VARIABLE warnings OUTPUT_QUIET)
if(NOT rc EQUAL 0 OR NOT warnings STREQUAL "")
    message(FATAL_ERROR "groff on ${PAGE}:\n${warnings}")
endif()
