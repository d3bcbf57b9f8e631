# Reads the built shared object as a host's loader would see it:
#   cmake -DLIBRARY=path -DHEADER=path -DNAMES=path -P check_shared_object.cmake
# NAMES is the version script's list, one a line.  Fails unless the exported
# functions, the header's declarations and that list agree exactly, every
# export carries the version TINTWARDEN_0, the SONAME is libtintwarden.so.0,
# libc is the only dependency and nothing runs at load or unload.

function(fail message)
    message(FATAL_ERROR "${message}")
endfunction()

# Runs a binutils tool on the library and puts what it printed in variable.
function(read_library variable)
    execute_process(COMMAND ${ARGN} "${LIBRARY}" OUTPUT_VARIABLE output RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
        string(REPLACE ";" " " command "${ARGN}")
        fail("${command} failed on ${LIBRARY}")
    endif()
    set(${variable} "${output}" PARENT_SCOPE)
endfunction()

file(STRINGS "${NAMES}" expected)
list(SORT expected)

read_library(nm_out nm -D --defined-only)
string(REGEX MATCHALL "[0-9a-f]+ [A-Za-z] [^\n]+" symbols "${nm_out}")
set(exported)
foreach(symbol IN LISTS symbols)
    string(REGEX REPLACE "^[0-9a-f]+ [A-Za-z] ([^@\n]+).*$" "\\1" name "${symbol}")
    # The version node itself is listed as an absolute symbol.
    if(NOT symbol MATCHES "^[0-9a-f]+ A ")
        list(APPEND exported "${name}")
    endif()
endforeach()
list(SORT exported)
if(NOT exported STREQUAL expected)
    fail("exported functions differ from the list:\n  exported: ${exported}\n  listed:   ${expected}")
endif()

file(READ "${HEADER}" header)
string(REGEX MATCHALL "TINTWARDEN_API[^;(]*[ *]([_a-z]+)\\(" declarations "${header}")
set(declared)
foreach(declaration IN LISTS declarations)
    string(REGEX REPLACE "^.*[ *]([_a-z]+)\\($" "\\1" name "${declaration}")
    list(APPEND declared "${name}")
endforeach()
list(SORT declared)
if(NOT declared STREQUAL expected)
    fail("functions declared in the header differ from the list:\n  declared: ${declared}\n  listed:   ${expected}")
endif()

read_library(objdump_out objdump -T)
foreach(name IN LISTS expected)
    if(NOT objdump_out MATCHES "[ \t]TINTWARDEN_0[ \t]+${name}\n")
        fail("${name} is not exported with the version TINTWARDEN_0")
    endif()
endforeach()

# Calls between the library's own functions must not go through the PLT:
# only the heap's malloc and free may.
read_library(code objdump -d)
string(REGEX MATCHALL "<[^>@]+@plt>" plt_calls "${code}")
list(REMOVE_DUPLICATES plt_calls)
list(REMOVE_ITEM plt_calls "<malloc@plt>" "<free@plt>")
if(plt_calls)
    fail("calls through the PLT other than malloc and free: ${plt_calls}")
endif()

read_library(dynamic readelf -d)
string(REGEX MATCHALL "Shared library: \\[[^]]+\\]" needed "${dynamic}")
if(NOT needed STREQUAL "Shared library: [libc.so.6]")
    fail("the library must need libc alone, it needs: ${needed}")
endif()
if(NOT dynamic MATCHES "Library soname: \\[libtintwarden\\.so\\.0\\]")
    fail("SONAME is not libtintwarden.so.0")
endif()
foreach(tag INIT FINI INIT_ARRAY FINI_ARRAY PREINIT_ARRAY TEXTREL)
    if(dynamic MATCHES "\\(${tag}\\)")
        fail("the dynamic section has ${tag}: code would run at load or unload")
    endif()
endforeach()
list(LENGTH exported count)
message(STATUS "${LIBRARY}: ${count} exports, the header and the list agree; needs libc only; no init or fini")
