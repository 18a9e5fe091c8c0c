# vemra_add_test(NAME SOURCES files... [LIBS targets...] [LABELS labels...] [ENV VAR=value...] [DEPENDS targets...]
#                [WRAPPER command...])
# Registers one Qt Test class with CTest. The tests of one folder share one executable (named after
# the folder: tests/client/views/chat -> tests_client_views_chat), so a folder pays for its moc run
# and link once; CTest still runs every test on its own, as `<executable> <first source's name>`.
# Most of a test source's compile time goes to instantiating and emitting the same toolkit templates
# (Qt Test's comparisons, QCoro, the models), so a folder's sources are compiled as one unit (a unity
# build of our own: about half the time of compiling them apart) with one precompiled header shared by all
# folders (see BuildSpeed.cmake). Helpers in a test file's anonymous namespace therefore need names
# that no other file of its folder uses. Test code is compiled without optimisation: the code under
# test (the libraries) stays optimised. Tests run offscreen unless an ENV entry says otherwise; the
# test scripts give every run private XDG folders.
function(vemra_unoptimised target)
    target_compile_options(${target} PRIVATE -O0)
endfunction()

function(vemra_add_test name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;LABELS;ENV;DEPENDS;WRAPPER" ${ARGN})
    file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
    string(REPLACE "/" "_" group ${folder})
    if(NOT TARGET ${group})
        add_executable(${group})
        target_link_libraries(${group} PRIVATE vemra_test_options vemra_test_main Qt6::Test)
        vemra_unoptimised(${group})
        # The folder's one unit includes its test files by name, never by absolute path, so that a
        # clone elsewhere compiles the very same text and the compiler cache serves it.
        set(unity ${CMAKE_CURRENT_BINARY_DIR}/${group}_unity.cpp)
        file(GENERATE OUTPUT ${unity}
            CONTENT "// Generated: the tests of this folder as one unit.\n$<JOIN:$<TARGET_PROPERTY:${group},VEMRA_UNITY_INCLUDES>,\n>\n")
        target_sources(${group} PRIVATE ${unity})
        target_include_directories(${group} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
        # A folder whose tests do not link the client (the host's) sets VEMRA_TEST_CLIENT_HEADER OFF:
        # the shared header holds the client's toolkit headers, which it neither has nor needs.
        if(NOT DEFINED VEMRA_TEST_CLIENT_HEADER OR VEMRA_TEST_CLIENT_HEADER)
            vemra_reuse_test_header(${group} vemra_test_main)
        endif()
    endif()
    target_sources(${group} PRIVATE ${ARG_SOURCES})
    foreach(source IN LISTS ARG_SOURCES)
        if(source MATCHES "\\.cpp$")
            set_property(TARGET ${group} APPEND PROPERTY VEMRA_UNITY_INCLUDES "#include \"${source}\"")
            set_source_files_properties(${source} PROPERTIES HEADER_FILE_ONLY ON)
        endif()
    endforeach()
    if(ARG_LIBS)
        target_link_libraries(${group} PRIVATE ${ARG_LIBS})
    endif()
    if(ARG_DEPENDS)
        add_dependencies(${group} ${ARG_DEPENDS})
    endif()

    list(GET ARG_SOURCES 0 first)
    get_filename_component(key ${first} NAME_WE)
    # WRAPPER: a command the test runs under (for example a network namespace of its own).
    add_test(NAME ${name} COMMAND ${ARG_WRAPPER} $<TARGET_FILE:${group}> ${key})
    set(env QT_QPA_PLATFORM=offscreen VEMRA_SOURCE_DIR=${PROJECT_SOURCE_DIR} VEMRA_BINARY_DIR=${PROJECT_BINARY_DIR})
    list(APPEND env ${ARG_ENV})
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}" TIMEOUT 300)
    if(ARG_LABELS)
        set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}")
    endif()
endfunction()
