# Flags and helpers shared by every target.

set(KILN_WARNINGS -Wall -Wextra -Werror)
# What every Windows compilation of the runtime sees of <windows.h>.
set(KILN_WIN32_DEFINITIONS WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601 WINVER=0x0601)

if(KILN_FUZZ)
  # Everything is instrumented for coverage and checked by the sanitizers;
  # the fuzz targets add libFuzzer's main. Every finding stops the run, so
  # libFuzzer keeps the input and the fuzzing fails (UBSan would only print).
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=all)
  add_link_options(-fsanitize=address,undefined)
endif()

if(KILN_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=all)
  add_link_options(-fsanitize=address,undefined)
endif()

if(WIN32)
  # Windows programs other than the stub link the machine code of the
  # runtime's objects (which also carry the compiler's intermediate form,
  # for the stub): without the linker plugin, which on PE/COFF would define
  # the headers' inline constants twice.
  add_link_options(-fno-use-linker-plugin)
endif()

# The runtime's LZMA decoder: LzmaDec, the LZMA SDK's small decoder, built
# here from the sources scripts/setup takes from Debian's 7zip package.
set(KILN_LZMADEC_DIR ${KILN_DEPS_DIR}/lzmadec)
if(NOT EXISTS ${KILN_LZMADEC_DIR}/LzmaDec.c)
  message(FATAL_ERROR "missing ${KILN_LZMADEC_DIR}/LzmaDec.c: run scripts/setup")
endif()
add_library(kiln_lzmadec STATIC ${KILN_LZMADEC_DIR}/LzmaDec.c)
target_include_directories(kiln_lzmadec SYSTEM PUBLIC ${KILN_LZMADEC_DIR})
if(WIN32)
  target_compile_options(kiln_lzmadec PRIVATE -Os -DZ7_LZMA_SIZE_OPT -ffunction-sections
                         -fno-asynchronous-unwind-tables -fomit-frame-pointer)
endif()

# The builder compresses with the host's liblzma.
if(NOT WIN32)
  find_package(LibLZMA REQUIRED)
  add_library(kiln_lzma INTERFACE IMPORTED GLOBAL)
  target_link_libraries(kiln_lzma INTERFACE LibLZMA::LibLZMA)
endif()

# Runtime code, the stub's entry point included: no exceptions, no RTTI,
# size-optimised on Windows, and free of the C++ standard library so the
# stub stays small. Host builds check the program's own invariants
# (base/check.h).
function(kiln_runtime_options name)
  target_compile_options(${name} PRIVATE ${KILN_WARNINGS} -fno-exceptions -fno-rtti)
  if(WIN32)
    # No -fdata-sections: MinGW GCC then gives every zero-initialised
    # variable a ".data$name" section with contents, so the runtime's fixed
    # buffers (Variables alone is 320 KB) would be stored in the file
    # instead of in .bss.
    target_compile_options(${name} PRIVATE -Os -ffunction-sections
                           -fno-asynchronous-unwind-tables -fno-threadsafe-statics)
    # No stack probes, so that i686 code can push its arguments rather than
    # store them (a tenth of the code less); then no frame may pass a page,
    # or it could step over the stack's guard page: big buffers are static.
    target_compile_options(${name} PRIVATE -mno-stack-arg-probe -Wframe-larger-than=4000)
    # Constants and variables aligned as the ABI asks, not padded to 32
    # bytes each for faster copies: 160 bytes of .rdata and 128 of .data
    # less on i686.
    target_compile_options(${name} PRIVATE -malign-data=abi)
    # Objects carry both machine code and the compiler's intermediate form:
    # the stub is optimised as one program at link time (cmake/KilnStub.cmake),
    # while test programs link the machine code as it is.
    target_compile_options(${name} PRIVATE -flto -ffat-lto-objects)
    if(CMAKE_SYSTEM_PROCESSOR STREQUAL "i686")
      # Windows keeps 32-bit stacks 4-byte aligned, and nothing in the
      # runtime needs more: without padding every frame and call to 16
      # bytes the code is 3.5 KB smaller. A function with 16-byte locals
      # realigns its own frame.
      target_compile_options(${name} PRIVATE -mno-accumulate-outgoing-args
                             -mpreferred-stack-boundary=2)
      # The 32-bit MinGW compiler keeps a frame pointer even when optimising:
      # without it most functions are shorter and have one register more
      # (700 bytes of code less). Nothing walks the stub's stack.
      target_compile_options(${name} PRIVATE -fomit-frame-pointer)
    endif()
    target_compile_definitions(${name} PUBLIC ${KILN_WIN32_DEFINITIONS})
  else()
    target_compile_definitions(${name} PUBLIC KILN_CHECKS)
  endif()
endfunction()

function(kiln_runtime_library name)
  kiln_runtime_options(${name})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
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

# The runtime's layers, from the bottom: format (definitions), base,
# datablock, script, ui, startup. Each layer is one static library that
# links the layer below it, and compiles against a view of the source tree
# that holds only its own folder and the folders below it (symbolic links
# in the build tree), so an include that names a higher layer does not
# build.
#
#   kiln_layer(NAME FOLDER SEES folders... LINKS targets...
#              PORTABLE sources... WIN sources... HOST sources...)
#
# PORTABLE sources build everywhere, WIN ones only for Windows, HOST ones
# only natively (the portable stand-ins of Win32 functions).
function(kiln_layer name folder)
  cmake_parse_arguments(L "" "" "SEES;LINKS;PORTABLE;WIN;HOST" ${ARGN})
  set(view ${CMAKE_BINARY_DIR}/layers/${folder})
  file(MAKE_DIRECTORY ${view})
  foreach(seen IN LISTS L_SEES folder)
    if(NOT EXISTS ${view}/${seen})
      file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${seen} ${view}/${seen} SYMBOLIC)
    endif()
  endforeach()
  set(sources ${L_PORTABLE})
  if(WIN32)
    list(APPEND sources ${L_WIN})
  else()
    list(APPEND sources ${L_HOST})
  endif()
  if(sources)
    add_library(${name} STATIC ${sources})
    kiln_runtime_options(${name})
    # The data path (integrity check, decoding, record copies) is built for
    # speed within -Os; everything else runs once per instruction, click or
    # start and is built for the smallest code.
    if(WIN32 AND NOT folder STREQUAL "datablock")
      target_compile_options(${name} PRIVATE -Oz)
      if(CMAKE_SYSTEM_PROCESSOR STREQUAL "i686")
        # Measured on the stub: tuned for the 386 the code picks shorter
        # forms, and tail calls that must move their arguments cost more
        # than the calls they replace (together 270 bytes less).
        target_compile_options(${name} PRIVATE -mtune=i386 -fno-optimize-sibling-calls)
      endif()
    endif()
    target_include_directories(${name} PUBLIC ${view})
    target_link_libraries(${name} PUBLIC ${L_LINKS} kiln_lzmadec)
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${view})
    target_link_libraries(${name} INTERFACE ${L_LINKS} kiln_lzmadec)
  endif()
endfunction()
