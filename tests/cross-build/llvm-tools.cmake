# clang-cl, lld-link, llvm-rc and llvm-mt, from the LLVM of Debian's default
# clang (packages clang, lld, llvm). Debian keeps each LLVM release's tools in
# /usr/lib/llvm-N/bin and names only some of them in /usr/bin, differently
# from release to release (Debian 12 has clang-cl only as clang-cl-14;
# Debian 13 names none of the four without -19), so they are looked for
# beside the clang that `clang` leads to. Each is "" where it is missing.
# Included by tests/cross-build/CMakeLists.txt, which tells the tests, and
# by msvc-style.cmake, which configures with them.
find_program(PERIMETER_LLVM_CLANG clang)
set(perimeter_llvm_bin "")
if(PERIMETER_LLVM_CLANG)
    file(REAL_PATH "${PERIMETER_LLVM_CLANG}" perimeter_llvm_clang)
    get_filename_component(perimeter_llvm_bin "${perimeter_llvm_clang}" DIRECTORY)
endif()
foreach(tool CLANG_CL:clang-cl LLD_LINK:lld-link LLVM_RC:llvm-rc LLVM_MT:llvm-mt)
    string(REPLACE ":" ";" tool "${tool}")
    list(GET tool 0 variable)
    list(GET tool 1 name)
    find_program(PERIMETER_${variable} ${name} HINTS ${perimeter_llvm_bin})
    if(NOT PERIMETER_${variable})
        set(PERIMETER_${variable} "")
    endif()
endforeach()
