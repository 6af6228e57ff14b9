# How CTest tells a skipped test: by GoogleTest's mark of one, "[  SKIPPED ]"
# (two blanks before the word, one after), which PERIMETER_REQUIRE's skip
# prints and the make-up check prints where it is skipped. Every test of
# both sides takes it as its SKIP_REGULAR_EXPRESSION (tests/CMakeLists.txt,
# tests/windows/CMakeLists.txt); a test holds it to what GoogleTest prints
# (tests/support/machinery_test.cpp).
set(PERIMETER_SKIPPED "\\[  SKIPPED \\]")
