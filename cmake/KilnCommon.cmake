# Flags and helpers shared by every target.

set(KILN_WARNINGS -Wall -Wextra -Werror)
# What every Windows compilation of the runtime sees of <windows.h>.
set(KILN_WIN32_DEFINITIONS WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601 WINVER=0x0601)

if(KILN_FUZZ)
  # Everything is instrumented for coverage and checked by the sanitizers;
  # the fuzz targets add libFuzzer's main.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

if(KILN_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=all)
  add_link_options(-fsanitize=address,undefined)
endif()

# liblzma: the host's for native builds, the decoder-only static build made
# by scripts/setup for each MinGW target.
if(WIN32)
  set(KILN_LZMA_PREFIX ${KILN_DEPS_DIR}/lzma-${KILN_TRIPLET})
  if(NOT EXISTS ${KILN_LZMA_PREFIX}/lib/liblzma.a)
    message(FATAL_ERROR "missing ${KILN_LZMA_PREFIX}/lib/liblzma.a: run scripts/setup")
  endif()
  add_library(kiln_lzma STATIC IMPORTED GLOBAL)
  set_target_properties(kiln_lzma PROPERTIES
    IMPORTED_LOCATION ${KILN_LZMA_PREFIX}/lib/liblzma.a
    INTERFACE_INCLUDE_DIRECTORIES ${KILN_LZMA_PREFIX}/include
    INTERFACE_COMPILE_DEFINITIONS LZMA_API_STATIC)
else()
  find_package(LibLZMA REQUIRED)
  add_library(kiln_lzma INTERFACE IMPORTED GLOBAL)
  target_link_libraries(kiln_lzma INTERFACE LibLZMA::LibLZMA)
endif()

# Runtime code, the stub's entry point included: no exceptions, no RTTI,
# size-optimised on Windows, and free of the C++ standard library so the
# stub stays small.
function(kiln_runtime_library name)
  target_compile_options(${name} PRIVATE ${KILN_WARNINGS} -fno-exceptions -fno-rtti)
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  if(WIN32)
    # No -fdata-sections: MinGW GCC then gives every zero-initialised
    # variable a ".data$name" section with contents, so the runtime's fixed
    # buffers (Variables alone is 320 KB) would be stored in the file
    # instead of in .bss.
    target_compile_options(${name} PRIVATE -Os -ffunction-sections
                           -fno-asynchronous-unwind-tables -fno-threadsafe-statics)
    target_compile_definitions(${name} PUBLIC ${KILN_WIN32_DEFINITIONS})
  endif()
endfunction()

# GoogleTest, built from Debian's sources for whichever toolchain is active.
function(kiln_use_googletest)
  if(NOT TARGET gtest_main)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
    set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  endif()
endfunction()

# Each subsystem registers its object libraries here; the top level joins
# them into kiln_runtime_portable (byte-level code, every platform) and
# kiln_runtime_win (everything the stub links, Windows only). One archive
# each, so calls between subsystems need no link order.
function(kiln_portable_objects name)
  add_library(${name} OBJECT ${ARGN})
  kiln_runtime_library(${name})
  target_link_libraries(${name} PUBLIC kiln_lzma)
  set_property(GLOBAL APPEND PROPERTY KILN_PORTABLE_OBJECTS ${name})
endfunction()

function(kiln_win_objects name)
  add_library(${name} OBJECT ${ARGN})
  kiln_runtime_library(${name})
  target_link_libraries(${name} PUBLIC kiln_lzma)
  set_property(GLOBAL APPEND PROPERTY KILN_WIN_OBJECTS ${name})
endfunction()

function(kiln_join_runtime)
  get_property(portable GLOBAL PROPERTY KILN_PORTABLE_OBJECTS)
  set(portable_objects "")
  foreach(lib IN LISTS portable)
    list(APPEND portable_objects $<TARGET_OBJECTS:${lib}>)
  endforeach()
  add_library(kiln_runtime_portable STATIC ${portable_objects})
  target_include_directories(kiln_runtime_portable PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(kiln_runtime_portable PUBLIC kiln_lzma)
  if(WIN32)
    get_property(win GLOBAL PROPERTY KILN_WIN_OBJECTS)
    set(win_objects "")
    foreach(lib IN LISTS win)
      list(APPEND win_objects $<TARGET_OBJECTS:${lib}>)
    endforeach()
    add_library(kiln_runtime_win STATIC ${portable_objects} ${win_objects})
    target_include_directories(kiln_runtime_win PUBLIC ${PROJECT_SOURCE_DIR})
    target_compile_definitions(kiln_runtime_win PUBLIC ${KILN_WIN32_DEFINITIONS})
    target_link_libraries(kiln_runtime_win PUBLIC kiln_lzma)
  endif()
endfunction()
