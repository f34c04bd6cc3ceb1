# Debian packages from the install rules, one per install component:
#   runtime  libovexlimitsdbaccesslib4     the library (named for its SONAME),
#                                          the event-handler library, the Jet and data file readers
#   dev      libovexlimitsdbaccesslib-dev  headers, pkg-config file, CMake package
#   tool     ovex-limits                   the tool, its manual page and the sample database
#   python   python3-ovexlimits            the Python module
# `make package` builds them for the /usr prefix; tests/install/package_test.sh
# builds them from the test build and installs them into a throwaway root.
set(OVEX_DEB_SOURCE ovexlimitsdbaccesslib)
set(OVEX_DEB_MAINTAINER "OvexLimitsDbAccessLib developers <ovexlimits-dev@example.org>")
set(OVEX_DEB_RUNTIME libovexlimitsdbaccesslib${PROJECT_VERSION_MAJOR})
set(OVEX_DEB_DEV libovexlimitsdbaccesslib-dev)
set(OVEX_DEB_TOOL ovex-limits)
set(OVEX_DEB_PYTHON python3-ovexlimits)

# Every package carries its copyright file and the changelog, compressed as
# Debian wants it (gzip -9, no name or time stamp).
set(deb_doc_dir ${PROJECT_BINARY_DIR}/debian)
configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/changelog.in ${deb_doc_dir}/changelog @ONLY)
execute_process(COMMAND gzip -9 -n -c ${deb_doc_dir}/changelog
    OUTPUT_FILE ${deb_doc_dir}/changelog.gz RESULT_VARIABLE gzip_result)
if(NOT gzip_result EQUAL 0)
    message(FATAL_ERROR "gzip of the Debian changelog failed: ${gzip_result}")
endif()
set(deb_components runtime dev tool)
set(deb_packages ${OVEX_DEB_RUNTIME} ${OVEX_DEB_DEV} ${OVEX_DEB_TOOL})
if(OVEX_BUILD_PYTHON)
    list(APPEND deb_components python)
    list(APPEND deb_packages ${OVEX_DEB_PYTHON})
endif()
foreach(component package IN ZIP_LISTS deb_components deb_packages)
    install(FILES ${PROJECT_SOURCE_DIR}/cmake/debian/copyright ${deb_doc_dir}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component})
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${OVEX_DEB_SOURCE})
set(CPACK_PACKAGE_VENDOR "OvexLimitsDbAccessLib developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${OVEX_DEB_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_COMPONENTS_ALL ${deb_components})
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SOURCE ${OVEX_DEB_SOURCE})
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Dependencies on Debian's own libraries come from dpkg-shlibdeps; those
# between these packages are exact, since they are built together.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The tool and the module link the library of the runtime package: where
# dpkg-shlibdeps finds it while the packages are made.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR}/limits)
set(same_runtime "${OVEX_DEB_RUNTIME} (= ${PROJECT_VERSION})")

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME ${OVEX_DEB_RUNTIME})
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
# A shlibs file for the versioned library, and the ldconfig trigger.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/cmake/debian/triggers)
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION
    "read-only access to databases of satellite link limit masks
OvexLimitsDbAccessLib answers four questions from a database of regulatory
limit masks for satellite links: the masks that apply to a link on a day
(optionally for one kind of examination), the limit at a latitude, and the
generic service of a class of station. It reads SQLite files, Jet .mdb
files (through an isolated reader process) and .mdf data files, and never
writes to them.

This package holds the shared library, the event-handler library it reports
failures to, and the reader programs of Jet files and SQL Server data files.")

set(CPACK_DEBIAN_DEV_PACKAGE_NAME ${OVEX_DEB_DEV})
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS ${same_runtime})
set(CPACK_COMPONENT_DEV_DESCRIPTION
    "satellite link limit masks database library - development files
OvexLimitsDbAccessLib gives a host application read-only access to a
database of regulatory limit masks for satellite links.

This package holds the C++ headers, the pkg-config file and the CMake
package for building hosts of the library.")

set(CPACK_DEBIAN_TOOL_PACKAGE_NAME ${OVEX_DEB_TOOL})
set(CPACK_DEBIAN_TOOL_PACKAGE_SECTION science)
set(CPACK_DEBIAN_TOOL_PACKAGE_DEPENDS ${same_runtime})
set(CPACK_COMPONENT_TOOL_DESCRIPTION
    "command-line queries of satellite link limit masks
ovex-limits extracts the limit masks that apply to a satellite link, the
latitude-dependent limit and the service of a class of station from a
limits database, as tables, JSON or CSV, and plots mask steps as SVG. It
also lists a database's tables and converts Jet files to SQLite.

This package also holds a small sample limits database.")

set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME ${OVEX_DEB_PYTHON})
set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
# The compiled module is built for one Python version.
set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS "${same_runtime}, ${OVEX_PYTHON_VERSION_RANGE}")
set(CPACK_DEBIAN_PYTHON_PACKAGE_SUGGESTS "python3-pandas, python3-matplotlib")
set(CPACK_COMPONENT_PYTHON_DESCRIPTION
    "Python module for satellite link limit masks databases
The module ovexlimits opens a database of regulatory limit masks for
satellite links and answers its requests with Python objects: masks and
steps as immutable records, missing values as None, failures as
exceptions, and pandas DataFrames when pandas is installed.")

include(CPack)
