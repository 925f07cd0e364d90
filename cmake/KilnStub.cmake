# The stub: its entry point, the runtime archive and the resources, linked
# statically and for size. It imports only DLLs the system always loads
# from its own directory (known DLLs); everything else is loaded at run
# time from the system directory.
enable_language(RC)
add_subdirectory(resources)
find_package(Python3 REQUIRED COMPONENTS Interpreter)

# No C runtime and no libgcc: Windows calls StubEntry (a stdcall name on
# i686), and code that needs a compiler helper (a 64-bit division on i686,
# a stack probe) fails to link rather than growing the stub.
if(CMAKE_SYSTEM_PROCESSOR STREQUAL "x86_64")
  set(KILN_STUB_ENTRY StubEntry)
else()
  set(KILN_STUB_ENTRY _StubEntry@0)
endif()
set_source_files_properties(${PROJECT_SOURCE_DIR}/startup/stub_c_functions.cpp PROPERTIES
  COMPILE_OPTIONS "-fno-builtin;-fno-tree-loop-distribute-patterns;-fno-lto")

# The import tables go to the end of .rdata instead of a section of their
# own, and .bss follows .data (cmake/stub_linker_script.py); after the link
# cmake/pack_stub_sections.py folds the six sections into three.
set(KILN_STUB_LINKER_SCRIPT ${CMAKE_BINARY_DIR}/kiln-stub.ld)
execute_process(
  COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/cmake/stub_linker_script.py
          ${KILN_TRIPLET}-ld ${KILN_STUB_LINKER_SCRIPT}
  RESULT_VARIABLE script_result)
if(NOT script_result EQUAL 0)
  message(FATAL_ERROR "writing the stub's linker script failed")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/cmake/stub_linker_script.py)

# kiln_stub_executable(TARGET MAP FILE [STRIP]): the stub, with its symbols
# unless STRIP, and its link map in the build folder. The same objects and
# flags give the same code either way.
function(kiln_stub_executable target)
  cmake_parse_arguments(S "STRIP" "MAP" "" ${ARGN})
  add_executable(${target} WIN32
    ${PROJECT_SOURCE_DIR}/startup/stub_entry_win.cpp
    ${PROJECT_SOURCE_DIR}/startup/stub_c_functions.cpp
    $<TARGET_OBJECTS:kiln_resources>)
  kiln_runtime_library(${target})
  if(S_STRIP)
    target_link_options(${target} PRIVATE -s)
  endif()
  target_link_options(${target} PRIVATE -static -nostartfiles -nodefaultlibs
    -Wl,-e,${KILN_STUB_ENTRY} -Wl,--gc-sections -Wl,-Map=${CMAKE_BINARY_DIR}/${S_MAP})
  # Optimised as one program: calls across files are inlined or specialised
  # and unused parameters dropped (2 KB of code less on i686). One
  # partition, so the output does not depend on the machine's cores.
  # Inlining happens here, so the frame limit that stands in for stack
  # probes is checked here too. The C functions above stay plain code: the
  # code generator may call memcpy and memset after the optimiser has run.
  target_link_options(${target} PRIVATE -fuse-linker-plugin -flto -flto-partition=one -Werror
                      -Wframe-larger-than=4000)
  # The DLLs the stub imports; the optional functions (SHAutoComplete and
  # the like) are looked up at run time.
  target_link_libraries(${target} PRIVATE kiln_runtime
    kernel32 user32 gdi32 advapi32 shell32 ole32)
  target_link_options(${target} PRIVATE -Wl,-T,${KILN_STUB_LINKER_SCRIPT})
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${KILN_STUB_LINKER_SCRIPT})
endfunction()

kiln_stub_executable(kiln_stub MAP kiln-stub.map STRIP)
set_target_properties(kiln_stub PROPERTIES OUTPUT_NAME kiln-stub-${CMAKE_SYSTEM_PROCESSOR})
# For scripts/size: the link map says which object or library each byte
# of plain code comes from; the symbols of this twin say which function
# (and so which object) each byte of the whole-program code comes from.
kiln_stub_executable(kiln_stub_symbols MAP kiln-stub-symbols.map)
set_target_properties(kiln_stub_symbols PROPERTIES
  OUTPUT_NAME kiln-stub-${CMAKE_SYSTEM_PROCESSOR}-symbols)

add_custom_command(TARGET kiln_stub POST_BUILD
  COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/cmake/pack_stub_sections.py
          $<TARGET_FILE:kiln_stub>
  COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/resources/clear_pe_checksum.py
          $<TARGET_FILE:kiln_stub>
  COMMAND ${CMAKE_COMMAND} -E make_directory ${KILN_DIST_DIR}/stubs
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:kiln_stub>
          ${KILN_DIST_DIR}/stubs/kiln-stub-${CMAKE_SYSTEM_PROCESSOR}.exe)

# The plug-in header ships beside the stubs.
add_custom_command(OUTPUT ${KILN_DIST_DIR}/sdk/kiln_plugin.h
  COMMAND ${CMAKE_COMMAND} -E make_directory ${KILN_DIST_DIR}/sdk
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/sdk/kiln_plugin.h
          ${KILN_DIST_DIR}/sdk/kiln_plugin.h
  DEPENDS ${PROJECT_SOURCE_DIR}/sdk/kiln_plugin.h)
add_custom_target(kiln_sdk ALL DEPENDS ${KILN_DIST_DIR}/sdk/kiln_plugin.h)
