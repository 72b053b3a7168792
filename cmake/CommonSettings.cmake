# Settings every target of the project shares.
add_library(mirvek_common INTERFACE)
target_compile_features(mirvek_common INTERFACE cxx_std_20)
set(CMAKE_CXX_EXTENSIONS OFF)
target_compile_definitions(mirvek_common INTERFACE
  QT_NO_CAST_FROM_ASCII QT_NO_CONTEXTLESS_CONNECT QT_FORCE_ASSERTS)
if(MSVC)
  target_compile_options(mirvek_common INTERFACE /W4 /permissive- /utf-8)
else()
  target_compile_options(mirvek_common INTERFACE
    -Wall -Wextra -pedantic "$<$<COMPILE_LANGUAGE:CXX>:-Wold-style-cast;-Wnon-virtual-dtor>")
  if(MIRVEK_WERROR)
    target_compile_options(mirvek_common INTERFACE -Werror)
  endif()
endif()
if(MIRVEK_FUZZ)
  # The fuzzing build: every target under AddressSanitizer and
  # UndefinedBehaviorSanitizer, stopping at the first report so that a test or
  # a fuzz run fails instead of logging and going on. The libraries carry
  # libFuzzer's coverage hooks; only the fuzz targets link its driver.
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "MIRVEK_FUZZ needs clang (configure with -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang)")
  endif()
  # Line tables are all a sanitizer report needs, and they keep this second
  # build of everything quick to compile and link.
  target_compile_options(mirvek_common INTERFACE
    -fsanitize=address,undefined,fuzzer-no-link -fno-sanitize-recover=all -fno-omit-frame-pointer
    -gline-tables-only)
  target_link_options(mirvek_common INTERFACE -fsanitize=address,undefined)
elseif(ENABLE_ASAN)
  target_compile_options(mirvek_common INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer)
  target_link_options(mirvek_common INTERFACE -fsanitize=address,undefined)
endif()

# Collects the sources of the listed folders (not recursive), so that adding a
# file to a subsystem needs no edit of a shared CMake file.
function(mirvek_collect_sources out)
  set(result)
  foreach(dir IN LISTS ARGN)
    file(GLOB found CONFIGURE_DEPENDS
      "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp"
      "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.h")
    list(APPEND result ${found})
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()
