# Build speed: a compiler cache and a fast linker when the machine has them, and precompiled headers
# for the heavy, stable headers. None of this changes what is built; each part can be switched off.

option(VEMRA_CCACHE "Compile through ccache when it is installed" ON)
option(VEMRA_FAST_LINKER "Link with mold (else lld) when installed" ON)
option(VEMRA_PCH "Precompile the toolkit's headers per target" ON)

# ccache: paths inside the source tree are hashed relative to it and the build folder is left out of
# the hash, so a fresh clone elsewhere on the same machine hits what an earlier build stored. The
# sloppiness settings are the ones ccache needs to cache compilations that use a precompiled header.
find_program(VEMRA_CCACHE_PROGRAM ccache)
if(VEMRA_CCACHE AND VEMRA_CCACHE_PROGRAM AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
    # Qt Test bakes the test folders' absolute paths into every test source (for QFINDTESTDATA, which
    # no test here uses); left out of the hash, another clone's objects serve.
    set(CMAKE_CXX_COMPILER_LAUNCHER
        env CCACHE_BASEDIR=${PROJECT_SOURCE_DIR} CCACHE_NOHASHDIR=true
            CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
            "CCACHE_IGNOREOPTIONS=-DQT_TESTCASE_BUILDDIR=* -DQT_TESTCASE_SOURCEDIR=*"
            ${VEMRA_CCACHE_PROGRAM})
    message(STATUS "Compiling through ${VEMRA_CCACHE_PROGRAM}")
endif()

# Debug information: line tables by default ("lines", -g1), enough for backtraces and stepping by line
# and about a third cheaper to compile than full information ("full", -g: variables and types too,
# for a session in a debugger); "none" leaves it out.
set(VEMRA_DEBUG_INFO "lines" CACHE STRING "Debug information: lines, full or none")
set_property(CACHE VEMRA_DEBUG_INFO PROPERTY STRINGS lines full none)
if(VEMRA_DEBUG_INFO STREQUAL "lines")
    set(vemra_debug_flag -g1)
elseif(VEMRA_DEBUG_INFO STREQUAL "none")
    set(vemra_debug_flag -g0)
elseif(NOT VEMRA_DEBUG_INFO STREQUAL "full")
    message(FATAL_ERROR "VEMRA_DEBUG_INFO must be lines, full or none, not '${VEMRA_DEBUG_INFO}'")
endif()
if(vemra_debug_flag)
    foreach(type RELWITHDEBINFO DEBUG)
        string(REGEX REPLACE "(^| )-g( |$)" "\\1${vemra_debug_flag}\\2" CMAKE_CXX_FLAGS_${type} "${CMAKE_CXX_FLAGS_${type}}")
    endforeach()
endif()

if(VEMRA_FAST_LINKER)
    find_program(VEMRA_MOLD mold)
    find_program(VEMRA_LLD ld.lld)
    if(VEMRA_MOLD)
        add_link_options(-fuse-ld=mold)
        message(STATUS "Linking with mold")
    elseif(VEMRA_LLD)
        add_link_options(-fuse-ld=lld)
        message(STATUS "Linking with lld")
    endif()
endif()

# Headers every core source pulls in; the views and the host add the Quick headers.
set(VEMRA_PCH_CORE
    <memory> <optional> <vector> <functional> <algorithm>
    <QtCore/QObject> <QtCore/QString> <QtCore/QList> <QtCore/QHash> <QtCore/QJsonObject>
    <QtCore/QJsonArray> <QtCore/QJsonDocument> <QtCore/QDateTime> <QtCore/QTimer> <QtCore/QPointer>
    <QtCore/QSet> <QtCore/QUrl> <QtCore/QVariant> <QtCore/QLoggingCategory>
    <QtNetwork/QNetworkReply> <QtNetwork/QNetworkAccessManager>)
set(VEMRA_PCH_QUICK ${VEMRA_PCH_CORE} <QtCore/QAbstractListModel> <QtQml/QQmlEngine> <QtQml/qqmlregistration.h>
    <QtQuick/QQuickItem>)

# Test sources spend three quarters of their compile time in the toolkit's headers, Qt Test's among
# them: one precompiled header, built once with the tests' flags, serves every test executable.
set(VEMRA_PCH_TEST ${VEMRA_PCH_QUICK} <QCoroTask> <QtTest/QtTest> <QtTest/QSignalSpy>)

# vemra_precompile(TARGET [QUICK] [CORO]): precompiled headers for one library of many sources; QUICK
# and CORO add those of Qt Quick and QCoro (for targets that link them). A target of a few sources
# gains nothing: building the header costs what it saves.
function(vemra_precompile target)
    if(NOT VEMRA_PCH)
        return()
    endif()
    cmake_parse_arguments(arg "QUICK;CORO" "" "" ${ARGN})
    if(arg_QUICK)
        set(headers ${VEMRA_PCH_QUICK})
    else()
        set(headers ${VEMRA_PCH_CORE})
    endif()
    if(arg_CORO)
        list(APPEND headers <QCoroTask>)
    endif()
    target_precompile_headers(${target} PRIVATE ${headers})
endfunction()

# vemra_precompile_tests(DONOR): DONOR builds the tests' precompiled header;
# vemra_reuse_test_header(TARGET) has a test target use it. The donor is compiled like the tests
# (same options, no optimisation), which the compiler requires of a precompiled header it reuses.
function(vemra_precompile_tests donor)
    if(VEMRA_PCH)
        target_precompile_headers(${donor} PRIVATE ${VEMRA_PCH_TEST})
    endif()
endfunction()

function(vemra_reuse_test_header target donor)
    if(VEMRA_PCH)
        target_precompile_headers(${target} REUSE_FROM ${donor})
    endif()
endfunction()
