# cmake -DEXAMPLE=path -P check_example.cmake
# The example host: colours from its command line, the named list without
# them, the "applied (unchanged)" label, and a clear refusal of bad input.
cmake_minimum_required(VERSION 3.25)

function(expect output pattern what)
    if(NOT output MATCHES "${pattern}")
        message(FATAL_ERROR "example: ${what}; got:\n${output}")
    endif()
endfunction()

execute_process(COMMAND ${EXAMPLE} "#ff8000" "200,200,180"
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT err STREQUAL "")
    message(FATAL_ERROR "example with colours: exit ${rc}, ${err}")
endif()
expect("${out}" "saturate red\n  #ff8000 +\\(255, 128,   0\\) -> \\(255, 128,   0\\)  applied \\(unchanged\\)\n"
    "an orange already at red 255 must read applied (unchanged)")
expect("${out}" "saturate blue\n[^\n]*\n  200,200,180 \\(200, 200, 180\\) -> \\(200, 200, 255\\)  applied\n"
    "saturate blue must raise the blue of (200, 200, 180)")
expect("${out}" "none\n[^\n]*  unchanged\n[^\n]*  unchanged\nfilter 1"
    "filter 0 must leave both colours, and list no others")

execute_process(COMMAND ${EXAMPLE} RESULT_VARIABLE rc OUTPUT_VARIABLE out)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "example without colours: exit ${rc}")
endif()
expect("${out}" "\n  olive +\\(200, 200, 180\\)" "without colours, the named ones")

foreach(bad "#ff80" "#ff800g" "255,128" "255,128,0," "-1,0,0" "65536,0,0" "orange")
    execute_process(COMMAND ${EXAMPLE} "1,2,3" "${bad}" RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(rc EQUAL 0 OR NOT out STREQUAL "" OR NOT err MATCHES "\"${bad}\"")
        message(FATAL_ERROR "example accepted or did not name the bad colour '${bad}': exit ${rc}, ${err}${out}")
    endif()
endforeach()
