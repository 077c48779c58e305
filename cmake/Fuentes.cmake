# Collects the sources of one library folder. Files ending in _posix.cpp build only off Windows,
# files ending in _windows.cpp only on Windows; tests/ folders are never part of a library. The
# network code (libcurl, Boost.Beast) sits in folders named red/, which the Windows cross build
# leaves out: those libraries have no mingw build here.
function(vorbel_fuentes salida carpeta)
  file(GLOB_RECURSE todas CONFIGURE_DEPENDS ${carpeta}/*.cpp)
  list(FILTER todas EXCLUDE REGEX "/tests/")
  if(WIN32)
    list(FILTER todas EXCLUDE REGEX "_posix\\.cpp$")
    list(FILTER todas EXCLUDE REGEX "/red/")
  else()
    list(FILTER todas EXCLUDE REGEX "_windows\\.cpp$")
  endif()
  set(${salida} ${todas} PARENT_SCOPE)
endfunction()

# One GoogleTest program per library, from every *.cpp under its tests/ folder.
function(vorbel_pruebas nombre carpeta)
  if(NOT VORBEL_TESTS)
    return()
  endif()
  file(GLOB_RECURSE fuentes CONFIGURE_DEPENDS ${carpeta}/*.cpp)
  if(WIN32)
    list(FILTER fuentes EXCLUDE REGEX "_posix\\.cpp$")
    list(FILTER fuentes EXCLUDE REGEX "/red/")
  else()
    list(FILTER fuentes EXCLUDE REGEX "_windows\\.cpp$")
  endif()
  # Tests under escritorio/ open real windows: they form a program of their own, linked with the
  # desktop layer; doble/ holds test doubles, a library of their own that test programs link (see
  # caja/CMakeLists.txt).
  foreach(fuente IN LISTS fuentes)
    file(RELATIVE_PATH relativa ${carpeta} ${fuente})
    if(relativa MATCHES "^(escritorio|doble)/")
      list(REMOVE_ITEM fuentes ${fuente})
    endif()
  endforeach()
  if(NOT fuentes)
    return()
  endif()
  add_executable(${nombre} ${fuentes})
  target_link_libraries(${nombre} PRIVATE ${ARGN} GTest::gtest GTest::gmock GTest::gtest_main vorbel_opciones)
  if(CMAKE_CROSSCOMPILING)
    # Under Wine every start is costly: the whole program is one test, run beside a private
    # CUPS scheduler that Wine shows as the Windows printers.
    add_test(NAME ${nombre}
             COMMAND ${PROJECT_SOURCE_DIR}/scripts/probar-en-wine $<TARGET_FILE:${nombre}>)
    set_tests_properties(${nombre} PROPERTIES TIMEOUT 300)
  else()
    gtest_discover_tests(${nombre} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
  endif()
endfunction()
