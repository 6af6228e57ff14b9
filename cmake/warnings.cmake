# The developer build's compiler warnings, as errors, for the program and
# every test program. Each compiler's in its own dialect: cl and clang-cl
# take /W4, where -Wall would mean every warning clang-cl has.
if(MSVC)
    set(PERIMETER_WARNINGS /W4 /WX)
else()
    set(PERIMETER_WARNINGS
        -Wall -Wextra -Wpedantic -Wconversion -Wsign-conversion -Wshadow
        -Wold-style-cast -Wcast-qual -Wformat=2 -Wundef -Werror)
endif()
target_compile_options(perimeter PRIVATE $<$<COMPILE_LANGUAGE:CXX>:${PERIMETER_WARNINGS}>)
