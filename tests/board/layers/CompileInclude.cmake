# Compiles `#include "<HEADER>"` with the include folders given (separated by '|') and says what
# the compiler said: a check that a layer of the board reaches the headers below it and no others.
string(REPLACE "|" ";" folders "${FOLDERS}")
set(flags "")
foreach(folder IN LISTS folders)
    list(APPEND flags "-I${folder}")
endforeach()
file(WRITE "${WORK}/include_check.cpp" "#include \"${HEADER}\"\n")
execute_process(
    COMMAND "${COMPILER}" -std=c++20 -fsyntax-only ${flags} "${WORK}/include_check.cpp"
    RESULT_VARIABLE result
    OUTPUT_VARIABLE output
    ERROR_VARIABLE output)
message("${output}")
if(result EQUAL 0)
    message("compiled")
else()
    message("refused")
endif()
