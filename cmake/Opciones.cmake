# Warnings of every target of the project, the build tools included. They are errors in the
# project's own builds (scripts/ turn VORBEL_WERROR on); a packager's compiler may warn of things
# this one does not, and that must not stop the build.
add_library(vorbel_avisos INTERFACE)
target_compile_options(vorbel_avisos INTERFACE -Wall -Wextra
  # Designated initializers name only the members that differ from their defaults.
  -Wno-missing-field-initializers)
if(VORBEL_WERROR)
  target_compile_options(vorbel_avisos INTERFACE -Werror)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    # GCC 12 at -O3 sees overlapping copies inside libstdc++'s own string concatenation
    # (a known false positive of that release), in code that only adds strings: it stays a
    # warning there.
    target_compile_options(vorbel_avisos INTERFACE -Wno-error=restrict)
  endif()
endif()

# Compiler flags shared by every target of the project.
add_library(vorbel_opciones INTERFACE)
target_link_libraries(vorbel_opciones INTERFACE vorbel_avisos)
target_include_directories(vorbel_opciones INTERFACE ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generado)
# The program's version is the project's (CMakeLists.txt); the Windows resources take it too.
target_compile_definitions(vorbel_opciones INTERFACE VORBEL_VERSION="${PROJECT_VERSION}")
# The point of sale's address reaches the code through a generated header (see the template).
configure_file(${PROJECT_SOURCE_DIR}/cmake/direccion_de_la_caja.hpp.in
  ${PROJECT_BINARY_DIR}/generado/direccion_de_la_caja.hpp @ONLY)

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
