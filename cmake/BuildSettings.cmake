# Settings that apply to every target the project defines after this file is included.

# Unity builds: each target's sources are compiled in batches of several files per compiler
# run, so the Qt, QCoro and Boost headers are parsed once per batch instead of once per file.
# File-local names must therefore be unique within a target (see the anonymous namespaces).
option(KORVELIN_UNITY_BUILD "Compile each target's sources in batches (unity build)" ON)
# 16 files per batch took 16 % less compiler time than 8 on the library, measured; a change to
# one file recompiles its batch, about forty CPU seconds.
set(KORVELIN_UNITY_BATCH_SIZE 16 CACHE STRING "Source files per unity batch")
if(KORVELIN_UNITY_BUILD)
  set(CMAKE_UNITY_BUILD ON)
  set(CMAKE_UNITY_BUILD_BATCH_SIZE ${KORVELIN_UNITY_BATCH_SIZE})
  # GCC counts every file a unity batch includes as a header and so flags each coroutine frame
  # that holds a lambda or a file-local type; in a unity build that is noise. (clang, used by the
  # fuzz and sanitizer builds, has no such warning and would warn about the option.)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options(-Wno-subobject-linkage)
  endif()
endif()

# Warnings on the project's own code; third-party headers come in through imported targets,
# whose include folders CMake passes as system folders, so their warnings stay out.
option(KORVELIN_WERROR "Treat compiler warnings as errors" OFF)
# Option structs are filled with designated initializers that leave the other members at their
# defaults on purpose; GCC 12 still reports every member left out.
add_compile_options(-Wall -Wextra -Wno-missing-field-initializers)
if(KORVELIN_WERROR)
  add_compile_options(-Werror)
endif()
