# Install rules, the CMake package, the pkg-config file and the Debian
# packages.  Two components: Runtime (the shared object) and Development,
# a third, Command, when programs/tintwarden installs the command, and a
# fourth, Python, when python/ builds the Python package.
include(CMakePackageConfigHelpers)

set(TINTWARDEN_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/tintwarden)

install(TARGETS tintwarden
    EXPORT tintwardenTargets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        COMPONENT Runtime
        NAMELINK_COMPONENT Development
    PUBLIC_HEADER DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
        COMPONENT Development)

install(EXPORT tintwardenTargets
    NAMESPACE tintwarden::
    DESTINATION ${TINTWARDEN_CMAKE_DIR}
    COMPONENT Development)

configure_package_config_file(cmake/tintwardenConfig.cmake.in
    ${PROJECT_BINARY_DIR}/tintwardenConfig.cmake
    INSTALL_DESTINATION ${TINTWARDEN_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/tintwardenConfigVersion.cmake
    COMPATIBILITY SameMajorVersion)
install(FILES
        ${PROJECT_BINARY_DIR}/tintwardenConfig.cmake
        ${PROJECT_BINARY_DIR}/tintwardenConfigVersion.cmake
    DESTINATION ${TINTWARDEN_CMAKE_DIR}
    COMPONENT Development)

# The pkg-config file finds the prefix from its own place, and every other
# directory from ${prefix}, so that an install tree still works once moved.
file(RELATIVE_PATH TINTWARDEN_PC_TO_PREFIX
    ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" TINTWARDEN_PC_TO_PREFIX "${TINTWARDEN_PC_TO_PREFIX}")
configure_file(cmake/tintwarden.pc.in ${PROJECT_BINARY_DIR}/tintwarden.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/tintwarden.pc
    DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
    COMPONENT Development)

install(FILES man/tintwarden.3
    DESTINATION ${CMAKE_INSTALL_MANDIR}/man3
    COMPONENT Development)

# A link page per exported function, as Debian libraries ship them, so that
# `man tintwarden_filter` finds tintwarden(3).  Made from the version
# script's exports (src/CMakeLists.txt).
set(tintwarden_link_pages "")
foreach(name IN LISTS TINTWARDEN_EXPORTED_NAMES)
    set(page ${PROJECT_BINARY_DIR}/man3/${name}.3)
    file(CONFIGURE OUTPUT ${page} CONTENT ".so man3/tintwarden.3\n")
    list(APPEND tintwarden_link_pages ${page})
endforeach()
install(FILES ${tintwarden_link_pages}
    DESTINATION ${CMAKE_INSTALL_MANDIR}/man3
    COMPONENT Development)

set(CPACK_PACKAGE_NAME tintwarden)
set(CPACK_PACKAGE_VENDOR "tintwarden developers")
set(CPACK_PACKAGE_CONTACT "tintwarden developers <maintainers@tintwarden.invalid>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_COMPONENTS_ALL Runtime Development)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME libtintwarden${TINTWARDEN_SOVERSION})
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
# The first line of each package's description is its synopsis: CPack puts
# the summary before them all unless the summary is CPack's own default.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${CMAKE_PROJECT_NAME} built using CMake")
set(CPACK_DEBIAN_RUNTIME_DESCRIPTION "${PROJECT_DESCRIPTION}
Recolours one colour at a time so that colours become easier to tell apart
for viewers with deficient colour vision. This package holds the shared
library libtintwarden.so.${TINTWARDEN_SOVERSION}.")
# The shlibs control file: packages built against this one depend on it.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libtintwarden-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION "development files for libtintwarden, a library recolouring single colours
Development files for libtintwarden.so.${TINTWARDEN_SOVERSION}: the header,
the development link, the pkg-config file, the CMake package and the
tintwarden(3) manual page, with a link page for every function.")
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS
    "libtintwarden${TINTWARDEN_SOVERSION} (= ${PROJECT_VERSION})")
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SHLIBDEPS OFF)

if(TARGET tintwarden_command)
    # The installed command finds the library from its own place, so that
    # it starts from any prefix, moved or not.  Not where the library lands
    # in a directory the loader searches anyway, as under /usr: Debian
    # wants no run-time path there.
    set(tintwarden_system_lib_dirs
        ${CMAKE_PLATFORM_IMPLICIT_LINK_DIRECTORIES} ${CMAKE_CXX_IMPLICIT_LINK_DIRECTORIES})
    if(NOT CMAKE_INSTALL_FULL_LIBDIR IN_LIST tintwarden_system_lib_dirs)
        file(RELATIVE_PATH tintwarden_bin_to_lib ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR})
        set_target_properties(tintwarden_command PROPERTIES INSTALL_RPATH "$ORIGIN/${tintwarden_bin_to_lib}")
    endif()

    list(APPEND CPACK_COMPONENTS_ALL Command)
    set(CPACK_DEBIAN_COMMAND_PACKAGE_NAME tintwarden)
    set(CPACK_DEBIAN_COMMAND_PACKAGE_SECTION graphics)
    set(CPACK_DEBIAN_COMMAND_DESCRIPTION "recolours and checks colours and images for deficient colour vision
The tintwarden command recolours colours and PNG, JPEG and WebP images so that they become
easier to tell apart for viewers with deficient colour vision, and shows
how well each of its eight filters does that:
 - color and image recolour colours given as text (#rrggbb, rgb(r, g, b),
   r,g,b) and PNG images of every colour type and bit depth, JPEG and WebP;
 - simulate shows an image as a protan, deutan or tritan viewer sees it,
   converted to sRGB first when it carries another colour space;
 - score rates every filter for each kind of viewer on an image or a list
   of colours, as a table or as JSON;
 - check lists the colours of an image or a palette that a viewer would
   confuse, with an exit status that says whether there are any;
 - report writes one self-contained HTML page of every filter as each
   viewer sees it, with the scores and a recommendation for each viewer.
It also lists the filters and writes a sample image to try them on. This
package holds the command and its manual page, tintwarden(1).")
    # The library the command runs is this version's, exactly.
    set(CPACK_DEBIAN_COMMAND_PACKAGE_DEPENDS
        "libtintwarden${TINTWARDEN_SOVERSION} (= ${PROJECT_VERSION})")
    # dpkg-shlibdeps adds what the command links to: libpng, libjpeg-turbo,
    # zlib, Little CMS (for sim/, linked in statically) and the C and C++
    # runtimes.  It must also
    # find libtintwarden.so.${TINTWARDEN_SOVERSION}, which is not installed
    # yet: the build tree's copy, which belongs to no package, is passed
    # over (--ignore-missing-info) in favour of the dependency above.
    set(CPACK_DEBIAN_COMMAND_PACKAGE_SHLIBDEPS ON)
    get_target_property(tintwarden_library_dir tintwarden LIBRARY_OUTPUT_DIRECTORY)
    if(NOT tintwarden_library_dir)
        get_target_property(tintwarden_library_dir tintwarden BINARY_DIR)
    endif()
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${tintwarden_library_dir})
endif()
if(TARGET tintwarden_python)
    # The Python package, for Debian's python3, with numpy from Debian.
    list(APPEND CPACK_COMPONENTS_ALL Python)
    set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-tintwarden)
    set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
    set(CPACK_DEBIAN_PYTHON_DESCRIPTION "Python module recolouring numpy images and colour lists for deficient colour vision
The tintwarden package for Python 3 recolours numpy images (uint8 and
uint16, RGB, RGBA, BGR, BGRA and ARGB) in place through libtintwarden, and
simulates how protan, deutan and tritan viewers see images and colour
lists: hex strings, CSS names, tuples, arrays and matplotlib colormaps and
property cycles. tintwarden.batch recolours and simulates many PNG files on
a dask cluster, and python3 -m tintwarden runs the tintwarden command.")
    math(EXPR python_next_minor "${TINTWARDEN_PYTHON_MINOR} + 1")
    # The module is built for one version of CPython.
    set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS
        "libtintwarden${TINTWARDEN_SOVERSION} (= ${PROJECT_VERSION}), python3 (>= 3.${TINTWARDEN_PYTHON_MINOR}), python3 (<< 3.${python_next_minor}), python3-numpy")
    set(CPACK_DEBIAN_PYTHON_PACKAGE_RECOMMENDS "python3-dask, python3-distributed")
    set(CPACK_DEBIAN_PYTHON_PACKAGE_SUGGESTS "python3-matplotlib")
    set(CPACK_DEBIAN_PYTHON_PACKAGE_SHLIBDEPS ON)
endif()
include(CPack)
