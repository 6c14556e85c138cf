# Each layer's headers are reachable only by the targets that link it. A
# layer exposes its folder through an include root of its own in the build
# tree, which holds nothing but that folder, so an include of a layer the
# target does not link fails to compile.
function(orvanta_expose_folder target visibility folder)
  string(REPLACE "/" "_" root_name "${folder}")
  set(root "${PROJECT_BINARY_DIR}/include/${root_name}")
  get_filename_component(parent "${root}/${folder}" DIRECTORY)
  file(MAKE_DIRECTORY "${parent}")
  file(CREATE_LINK "${PROJECT_SOURCE_DIR}/${folder}" "${root}/${folder}" SYMBOLIC)
  target_include_directories(${target} ${visibility} "${root}")
endfunction()

# The project's warnings, for its own targets only.
add_library(orvanta_warnings INTERFACE)
target_compile_options(orvanta_warnings INTERFACE -Wall -Wextra -Wpedantic)

# In a fuzzing build the project's own libraries carry libFuzzer's coverage
# instrumentation, so the fuzzers see the code they drive, not only their
# harness.
function(orvanta_fuzz_coverage target)
  if(ORVANTA_FUZZ)
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link)
  endif()
endfunction()
