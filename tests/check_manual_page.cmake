# cmake -DGROFF=path -DPAGE=path [-DVERSION=x.y.z] [-DNAMES=path] -P check_manual_page.cmake
# Fails when groff reports any warning while formatting the page, when a
# font-alternation macro glues words together, when the page's title names
# another version than VERSION, or when a name listed in NAMES (one a line)
# appears nowhere in the page, which its link page would then point to in vain.
cmake_minimum_required(VERSION 3.25)

execute_process(COMMAND ${GROFF} -ww -z -t -man ${PAGE}
    RESULT_VARIABLE rc ERROR_VARIABLE warnings OUTPUT_QUIET)
if(NOT rc EQUAL 0 OR NOT warnings STREQUAL "")
    message(FATAL_ERROR "groff on ${PAGE}:\n${warnings}")
endif()

# .BR, .IR and the others print their arguments with nothing between them,
# so `.IR host_data ; no function` renders as "host_data;nofunction".  A
# word must not follow an argument that ends in a word, in punctuation that
# ends a phrase or in a closing bracket (after "(", "*", "-" it may).
# Sets out to the first glued junction of line, or to "" when there is none.
# The line comes with ; [ ] and backslashes replaced, which CMake lists
# would otherwise split or escape.
function(glued_junction line out)
    set(${out} "" PARENT_SCOPE)
    if(NOT line MATCHES "^\\.(BR|BI|IR|IB|RB|RI)([ \t]|$)")
        return()
    endif()
    string(REGEX REPLACE "^\\.[BIR][BIR][ \t]*" "" arguments "${line}")
    string(REGEX MATCHALL "\"[^\"]*\"?|[^ \t\"]+" tokens "${arguments}")
    set(previous "")
    foreach(token IN LISTS tokens)
        string(REGEX REPLACE "^\"([^\"]*)\"?$" "\\1" token "${token}")
        if(NOT previous STREQUAL "" AND token MATCHES "^[A-Za-z0-9_]" AND previous MATCHES "[A-Za-z0-9_,.:!?)}]$")
            set(${out} "${previous}${token}" PARENT_SCOPE)
            return()
        endif()
        set(previous "${token}")
    endforeach()
endfunction()

# The rule itself, on a fault it must catch and on lines it must pass, so
# that a broken rule cannot let every page through.
glued_junction(".IR host_data , no function reads" glued)
if(NOT glued STREQUAL ",no")
    message(FATAL_ERROR "the glued-word rule missed a known fault (got '${glued}')")
endif()
foreach(good
        ".BI \"int f(tintwarden_context *\" handle \", uint32_t \" filter_type ),"
        ".RI ( libtintwarden \", \" /-ltintwarden )"
        ".BR tintwarden_filter (),")
    glued_junction("${good}" glued)
    if(NOT glued STREQUAL "")
        message(FATAL_ERROR "the glued-word rule rejected a good line: ${good}")
    endif()
endforeach()

file(READ ${PAGE} page)
string(REGEX REPLACE "\\\\f[BIRP]" "" page "${page}")  # font changes end no word
string(REPLACE "\\" "/" page "${page}")
string(REPLACE ";" "," page "${page}")
string(REPLACE "[" "(" page "${page}")
string(REPLACE "]" ")" page "${page}")
string(REPLACE "\n" ";" lines "${page}")
set(number 0)
set(faults "")
foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    glued_junction("${line}" glued)
    if(NOT glued STREQUAL "")
        string(APPEND faults "\n  line ${number}: '${glued}' prints with no space")
    endif()
endforeach()
if(NOT faults STREQUAL "")
    message(FATAL_ERROR "${PAGE}: words glued together by a font-alternation macro "
        "(quote the text with its spaces, or start a new line):${faults}")
endif()

if(DEFINED VERSION)
    string(REGEX MATCH "^\\.TH [^\n]*" title "${page}")
    if(NOT title MATCHES "\"tintwarden ${VERSION}\"")
        message(FATAL_ERROR "${PAGE}: the title line does not name tintwarden ${VERSION}: ${title}")
    endif()
endif()

if(DEFINED NAMES)
    file(STRINGS ${NAMES} names)
    set(missing "")
    foreach(name IN LISTS names)
        if(NOT page MATCHES "[^A-Za-z0-9_]${name}[^A-Za-z0-9_]")
            list(APPEND missing ${name})
        endif()
    endforeach()
    if(missing)
        list(JOIN missing ", " missing)
        message(FATAL_ERROR "${PAGE} does not mention: ${missing}")
    endif()
endif()
