# What the Windows cross build takes from the host instead of find_package: fmt and nlohmann are
# used header-only from Debian's headers, GoogleTest is built from Debian's sources with the cross
# compiler. The host's headers are reached through a folder that holds only them, so the host's C
# library headers never shadow the Windows ones.
set(cabeceras_del_anfitrion ${CMAKE_BINARY_DIR}/anfitrion/include)
file(MAKE_DIRECTORY ${cabeceras_del_anfitrion})
foreach(carpeta fmt nlohmann)
  file(CREATE_LINK /usr/include/${carpeta} ${cabeceras_del_anfitrion}/${carpeta} SYMBOLIC)
endforeach()

add_library(fmt::fmt INTERFACE IMPORTED)
target_include_directories(fmt::fmt SYSTEM INTERFACE ${cabeceras_del_anfitrion})
target_compile_definitions(fmt::fmt INTERFACE FMT_HEADER_ONLY=1)

add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
target_include_directories(nlohmann_json::nlohmann_json SYSTEM INTERFACE ${cabeceras_del_anfitrion})

function(vorbel_googletest_cruzado)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
endfunction()
