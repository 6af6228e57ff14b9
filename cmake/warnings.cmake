# The developer build's compiler warnings, as errors, said once: the
# INTERFACE target perimeter-warnings, which the program and every program
# and library of the tests link. Each compiler's in its own dialect: cl and
# clang-cl take /W4, where -Wall would mean every warning clang-cl has. Only
# C++ sources get them (a resource script goes to the resource compiler).
if(MSVC)
    set(perimeter_warnings /W4 /WX)
else()
    set(perimeter_warnings
        -Wall -Wextra -Wpedantic -Wconversion -Wsign-conversion -Wshadow
        -Wold-style-cast -Wcast-qual -Wformat=2 -Wundef -Werror)
endif()
add_library(perimeter-warnings INTERFACE)
target_compile_options(perimeter-warnings INTERFACE
    $<$<COMPILE_LANGUAGE:CXX>:${perimeter_warnings}>)
target_link_libraries(perimeter PRIVATE perimeter-warnings)
