# Compiler flags shared by every target of the project.
add_library(vorbel_opciones INTERFACE)
target_compile_options(vorbel_opciones INTERFACE -Wall -Wextra -Werror
  # Designated initializers name only the members that differ from their defaults.
  -Wno-missing-field-initializers)
target_include_directories(vorbel_opciones INTERFACE ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generado)
target_compile_definitions(vorbel_opciones INTERFACE
  VORBEL_CAJA_URL="${VORBEL_CAJA_URL}")

if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  # libstdc++ 12 gates <expected> on the C++20 concepts level that clang 16 implements but does
  # not yet advertise.
  target_compile_options(vorbel_opciones INTERFACE -D__cpp_concepts=202002L -Wno-macro-redefined
    -Wno-builtin-macro-redefined)
endif()

if(VORBEL_SANITIZE)
  target_compile_options(vorbel_opciones INTERFACE -fsanitize=address,undefined
    -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_link_options(vorbel_opciones INTERFACE -fsanitize=address,undefined)
endif()

if(VORBEL_FUZZ)
  target_compile_options(vorbel_opciones INTERFACE -fsanitize=fuzzer-no-link,address,undefined
    -fno-sanitize-recover=undefined)
  target_link_options(vorbel_opciones INTERFACE -fsanitize=address,undefined)
endif()
