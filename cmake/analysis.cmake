# Static analysis, clang-tidy on every source and cppcheck on the program,
# where the sources are built natively: required on a Linux host, used where
# found on a Windows host. The cross build leaves it to the native build of
# the same sources.
#
# The analysis has targets of its own, beside the ones it analyses, and the
# target `analysis` gathers them: the default build (what `cmake --build`
# and the test workflows build, and CI with them) analyses every source, and
# one that builds only what a few tests need (the `linux` build preset)
# compiles an edited file without waiting for its analysis.
# perimeter_analyse(TARGET SOURCE...) adds TARGET.analysis: SOURCEs, compiled
# as TARGET compiles them (without optimising: only the findings count),
# through clang-tidy, and cppcheck for the program. Where this build
# analyses nothing, it adds nothing.
function(perimeter_analyse target)
    if(NOT PERIMETER_TIDY_COMMAND)
        return()
    endif()
    add_library(${target}.analysis OBJECT EXCLUDE_FROM_ALL ${ARGN})
    foreach(property INCLUDE_DIRECTORIES COMPILE_DEFINITIONS COMPILE_OPTIONS)
        set_property(TARGET ${target}.analysis PROPERTY ${property}
            "$<TARGET_PROPERTY:${target},${property}>")
    endforeach()
    target_compile_options(${target}.analysis PRIVATE -O0)
    set_target_properties(${target}.analysis PROPERTIES CXX_CLANG_TIDY "${PERIMETER_TIDY_COMMAND}")
    if(target STREQUAL "perimeter" AND PERIMETER_CPPCHECK_COMMAND)
        set_target_properties(${target}.analysis PROPERTIES
            CXX_CPPCHECK "${PERIMETER_CPPCHECK_COMMAND}")
    endif()
    add_dependencies(analysis ${target}.analysis)
endfunction()

if(CMAKE_CROSSCOMPILING)
    return()
endif()
set(perimeter_need_tools REQUIRED)
if(CMAKE_HOST_WIN32)
    set(perimeter_need_tools "")
endif()
find_program(PERIMETER_CLANG_TIDY clang-tidy ${perimeter_need_tools})
find_program(PERIMETER_CPPCHECK cppcheck ${perimeter_need_tools})
if(PERIMETER_CLANG_TIDY)
    set(PERIMETER_TIDY_COMMAND "${PERIMETER_CLANG_TIDY}" --warnings-as-errors=*)
endif()
if(PERIMETER_CPPCHECK)
    set(PERIMETER_CPPCHECK_COMMAND "${PERIMETER_CPPCHECK}" --quiet --inline-suppr
        --error-exitcode=1 --enable=warning,style,performance,portability)
endif()
if(CMAKE_HOST_WIN32)
    # Visual Studio's generator runs neither from CMake's properties;
    # Ninja does. A Windows host keeps them on the targets themselves.
    set_target_properties(perimeter PROPERTIES CXX_CLANG_TIDY "${PERIMETER_TIDY_COMMAND}"
        CXX_CPPCHECK "${PERIMETER_CPPCHECK_COMMAND}")
    set(PERIMETER_TIDY_COMMAND "")
else()
    add_custom_target(analysis ALL)
    perimeter_analyse(perimeter ${PROJECT_SOURCE_DIR}/src/main.cpp)
endif()
