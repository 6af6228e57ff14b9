# The Windows program, as CMakeLists.txt includes it for a Windows target:
# 32-bit whichever compiler makes it, with the version resource and the
# manifest that it carries, and its release, one zip.

# A compiler for anything but 32-bit x86 stops the configure. Where CMake
# names the compiler's architecture, 32-bit x86 is X86 for MSVC-style
# compilers and i386 to i686 for GNU and Clang (CMake 4.1 and newer); where
# it names none (GNU and Clang before 4.1), the size of a pointer tells.
if(CMAKE_SIZEOF_VOID_P EQUAL 8
   OR (CMAKE_CXX_COMPILER_ARCHITECTURE_ID
       AND NOT CMAKE_CXX_COMPILER_ARCHITECTURE_ID MATCHES "^(X86|i[3-6]86)$"))
    if(MSVC)
        set(perimeter_hint "with Ninja (the msvc presets), an x86 Developer PowerShell or \
Prompt (vcvars32.bat, or vcvarsall.bat x86); with Visual Studio's generator, the vs2026 or \
vs2022 preset (or -A Win32); with clang-cl, --target=i686-pc-windows-msvc")
    else()
        set(perimeter_hint "in MSYS2, the MINGW32 shell and its mingw-w64-i686 packages; \
on Linux, the windows preset")
    endif()
    set(perimeter_made "${CMAKE_CXX_COMPILER_ARCHITECTURE_ID}")
    if(NOT perimeter_made)
        math(EXPR perimeter_made "${CMAKE_SIZEOF_VOID_P} * 8")
        set(perimeter_made "${perimeter_made}-bit")
    endif()
    message(FATAL_ERROR "perimeter is a 32-bit Windows program, and ${CMAKE_CXX_COMPILER} \
makes ${perimeter_made} code. Use a compiler for 32-bit x86: ${perimeter_hint}.")
endif()

# What Windows shows in the file's Properties, and the manifest, both
# with the version of project(VERSION).
enable_language(RC)
set(PERIMETER_FILE_VERSION
    ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0)
string(REPLACE . , PERIMETER_VERSION_COMMAS ${PERIMETER_FILE_VERSION})
configure_file(src/perimeter.rc.in perimeter.rc @ONLY)
configure_file(src/perimeter.manifest.in perimeter.manifest @ONLY)

# perimeter_add_resources(TARGET SCRIPT [FILE...]): the resource script
# SCRIPT (a full path), which names the FILEs beside it, compiled into
# TARGET. GNU windres hands the script's path to the preprocessor on a
# command line that it writes itself (binutils' resrc.c): the path in
# double quotes where it holds a blank or one of &<>|%, else bare. Through
# a shell (popen, its default) a bare path with other characters that a
# shell reads, as in `p(1)`, breaks the command; with --use-temp-file it
# splits the line at blanks itself, and a quoted path at the line's end
# makes it read on past the line's end into whatever memory follows, so
# that a build fails or not by the length of its folder's path. windres is
# therefore given no path of the user's folders: it runs in the script's
# folder and is handed the script by its bare name (always one of the
# project's own, with no blank or character that a shell reads), and it
# finds the files that the script names there too. Only its output is a
# full path, which it opens itself. Other resource compilers (rc, llvm-rc)
# take the script as any other source.
function(perimeter_add_resources target script)
    get_filename_component(compiler "${CMAKE_RC_COMPILER}" NAME)
    if(NOT compiler MATCHES "windres")
        target_sources(${target} PRIVATE ${script})
        set_source_files_properties(${script} PROPERTIES OBJECT_DEPENDS "${ARGN}")
        return()
    endif()
    get_filename_component(folder "${script}" DIRECTORY)
    get_filename_component(name "${script}" NAME)
    set(object ${CMAKE_CURRENT_BINARY_DIR}/${name}.obj)
    add_custom_command(OUTPUT ${object}
        COMMAND ${CMAKE_RC_COMPILER} -O coff -i ${name} -o ${object}
        WORKING_DIRECTORY ${folder}
        DEPENDS ${script} ${ARGN}
        COMMENT "Building RC object ${name}" VERBATIM)
    # In a target of its own, and linked as an object file: a custom command
    # among a target's sources would hold back the target's compiles until
    # everything that the target links is built.
    add_custom_target(${target}-resources DEPENDS ${object})
    add_dependencies(${target} ${target}-resources)
    target_link_libraries(${target} PRIVATE ${object})
endfunction()
perimeter_add_resources(perimeter ${CMAKE_CURRENT_BINARY_DIR}/perimeter.rc
    ${CMAKE_CURRENT_BINARY_DIR}/perimeter.manifest)

# A Windows release is one folder: the program and a text about it, whose
# title is underlined to its length.
string(LENGTH "perimeter ${PROJECT_VERSION}" perimeter_title_length)
string(REPEAT "=" ${perimeter_title_length} PERIMETER_TITLE_RULE)
configure_file(packaging/README.txt.in README.txt @ONLY NEWLINE_STYLE CRLF)
install(TARGETS perimeter RUNTIME DESTINATION .)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/README.txt DESTINATION .)

# `cpack` packs that folder as perimeter-<version>-win32.zip. The times
# inside are the sources' own, so that the same sources give the same zip:
# SOURCE_DATE_EPOCH where it is set, else the last commit's time, else a
# fixed one.
set(PERIMETER_SOURCE_TIME "$ENV{SOURCE_DATE_EPOCH}")
find_package(Git QUIET)
if(PERIMETER_SOURCE_TIME STREQUAL "" AND Git_FOUND)
    execute_process(
        COMMAND ${GIT_EXECUTABLE} rev-parse --show-toplevel
        WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
        OUTPUT_VARIABLE git_top OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(git_top STREQUAL PROJECT_SOURCE_DIR)
        execute_process(
            COMMAND ${GIT_EXECUTABLE} log -1 --format=%ct
            WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
            OUTPUT_VARIABLE PERIMETER_SOURCE_TIME OUTPUT_STRIP_TRAILING_WHITESPACE
            ERROR_QUIET)
    endif()
endif()
if(NOT PERIMETER_SOURCE_TIME MATCHES "^[0-9]+$")
    set(PERIMETER_SOURCE_TIME 1577836800) # 2020-01-01 00:00:00 UTC
endif()
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_FILE_NAME ${PROJECT_NAME}-${PROJECT_VERSION}-win32)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_BINARY_DIR}/CPackTime.cmake)
file(WRITE ${CPACK_PROJECT_CONFIG_FILE}
    "set(ENV{SOURCE_DATE_EPOCH} ${PERIMETER_SOURCE_TIME})\n")
include(CPack)
