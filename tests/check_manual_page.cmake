# cmake -DGROFF=path -DPAGE=path [-DVERSION=x.y.z] [-DNAMES=path]
#       [-DCOMMAND_NAMES=path] -P check_manual_page.cmake
# Fails when groff reports any warning while formatting the page, when a
# font-alternation macro glues words together, when the page's title names
# another version than VERSION, when a name listed in NAMES (one a line)
# appears nowhere in the page, which its link page would then point to in
# vain, or, for the command's page, when a command that COMMAND_NAMES (a
# program printing "command NAME", "option --NAME", "option -L" and
# "filter NAME" lines from the command's own tables) lists is missing from
# SYNOPSIS or COMMANDS, an option from OPTIONS, or a filter name from the
# page.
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

# Sets out to the words (commands, options such as --json, filter names)
# that text lacks, each as a whole word: "--json" is not found in
# "--json-lines", nor "red" in "saturate-red".
function(missing_words text words out)
    set(missing "")
    foreach(word IN LISTS words)
        if(NOT text MATCHES "(^|[^A-Za-z0-9_-])${word}([^A-Za-z0-9_-]|$)")
            list(APPEND missing "${word}")
        endif()
    endforeach()
    set(${out} "${missing}" PARENT_SCOPE)
endfunction()

missing_words("--json-lines, -o DIR (saturate-red)" "--json;-o;red;saturate-red" missing)
if(NOT missing STREQUAL "--json;red")
    message(FATAL_ERROR "the whole-word rule is wrong (missed '${missing}' instead of '--json;red')")
endif()

# Sets out to the text of the section titled name, up to the next .SH.
function(page_section text name out)
    string(FIND "${text}" "\n.SH ${name}\n" start)
    if(start EQUAL -1)
        message(FATAL_ERROR "${PAGE} has no section ${name}")
    endif()
    string(SUBSTRING "${text}" ${start} -1 rest)
    string(LENGTH "\n.SH ${name}\n" skip)
    string(SUBSTRING "${rest}" ${skip} -1 rest)
    string(FIND "${rest}" "\n.SH " end)
    string(SUBSTRING "${rest}" 0 ${end} section)
    set(${out} "${section}" PARENT_SCOPE)
endfunction()

if(DEFINED COMMAND_NAMES)
    execute_process(COMMAND ${COMMAND_NAMES} RESULT_VARIABLE rc OUTPUT_VARIABLE listed)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "${COMMAND_NAMES} failed: ${rc}")
    endif()
    string(REPLACE "\n" ";" listed "${listed}")
    set(commands "")
    set(options "")
    set(filters "")
    foreach(entry IN LISTS listed)
        if(entry MATCHES "^command ([a-z]+)$")
            list(APPEND commands "${CMAKE_MATCH_1}")
        elseif(entry MATCHES "^option (--?[a-z][a-z-]*)$")
            list(APPEND options "${CMAKE_MATCH_1}")
        elseif(entry MATCHES "^filter ([a-z][a-z-]*)$")
            list(APPEND filters "${CMAKE_MATCH_1}")
        elseif(NOT entry STREQUAL "")
            message(FATAL_ERROR "${COMMAND_NAMES} printed an unknown line: ${entry}")
        endif()
    endforeach()
    if(NOT commands OR NOT options OR NOT filters)
        message(FATAL_ERROR "${COMMAND_NAMES} listed no commands, options or filters")
    endif()

    # The page as it reads: \- is a dash, and font changes and \& print nothing.
    file(READ ${PAGE} text)
    string(REGEX REPLACE "\\\\f[BIRP]" "" text "${text}")
    string(REPLACE "\\-" "-" text "${text}")
    string(REPLACE "\\&" "" text "${text}")
    set(faults "")
    foreach(section SYNOPSIS COMMANDS)
        page_section("${text}" ${section} section_text)
        missing_words("${section_text}" "${commands}" missing)
        if(missing)
            string(APPEND faults "\n  ${section} lacks the commands ${missing}")
        endif()
    endforeach()
    page_section("${text}" OPTIONS section_text)
    missing_words("${section_text}" "${options}" missing)
    if(missing)
        string(APPEND faults "\n  OPTIONS lacks ${missing}")
    endif()
    missing_words("${text}" "${filters}" missing)
    if(missing)
        string(APPEND faults "\n  the page lacks the filters ${missing}")
    endif()
    if(NOT faults STREQUAL "")
        message(FATAL_ERROR "${PAGE} does not describe all of the command:${faults}")
    endif()
endif()
