# Build conventions shared by every folder.

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  set(CMAKE_C_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
endif()

# mold links the large sanitised test programs in a fraction of the time the default linker takes, which is most
# of an incremental build on a machine with few cores.
find_program(MOLD_PROGRAM mold)
if(MOLD_PROGRAM)
  add_link_options(-fuse-ld=mold)
endif()

file(RELATIVE_PATH LUMIVEX_SOURCE_FROM_BUILD ${CMAKE_BINARY_DIR} ${CMAKE_SOURCE_DIR})
string(REGEX REPLACE "/+$" "" LUMIVEX_SOURCE_FROM_BUILD "${LUMIVEX_SOURCE_FROM_BUILD}")  # "../../" from CMake 3.25
add_compile_options(
  -Wall -Wextra -Wno-unused-parameter -Wno-missing-field-initializers
  -Wno-multichar  # four-character codes ('logs', '2vuy') are everywhere
  # reports quote repository-relative paths (sdk/CoreX/...), never a machine path; the second form is the
  # one a compiler cache that makes paths relative to the build folder hands the compiler
  -fmacro-prefix-map=${CMAKE_SOURCE_DIR}/=
  -fmacro-prefix-map=${LUMIVEX_SOURCE_FROM_BUILD}/=)

# A fuzz build (clang, -DLUMIVEX_FUZZ=ON; `make fuzz`) is a sanitised build in which every library also carries
# libFuzzer's coverage, so that the fuzzer sees the paths inside the code under test, not only its own.
option(LUMIVEX_FUZZ "Build the libFuzzer targets (clang only)" OFF)
if(LUMIVEX_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "LUMIVEX_FUZZ needs clang: configure with CC=clang-14 CXX=clang++-14 (make fuzz does)")
  endif()
  # Fast enough to fuzz, with the checks (assert) still in.
  add_compile_options(-fsanitize=fuzzer-no-link -O1)
endif()

if(LUMIVEX_SANITIZE OR LUMIVEX_FUZZ)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  # Reports need only line tables, and a sanitised program starts faster without position-independent code:
  # every test is a process of its own, so both count on a small machine.
  add_compile_options(-g1)
  add_link_options($<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:-no-pie>)
  # The sanitisers' default options (SanitizerDefaults.cpp) go into every program, once all are declared;
  # a program's target property LUMIVEX_ASAN_OPTIONS adds to them.
  add_library(SanitizerDefaults OBJECT ${CMAKE_CURRENT_LIST_DIR}/SanitizerDefaults.cpp)
  function(lumivex_add_sanitizer_defaults directory)
    get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      get_target_property(type ${target} TYPE)
      if(NOT type STREQUAL "EXECUTABLE")
        continue()
      endif()
      get_target_property(options ${target} LUMIVEX_ASAN_OPTIONS)
      if(options)
        target_sources(${target} PRIVATE ${CMAKE_SOURCE_DIR}/cmake/SanitizerDefaults.cpp)
        target_compile_definitions(${target} PRIVATE "LUMIVEX_ASAN_OPTIONS=\":${options}\"")
      else()
        target_sources(${target} PRIVATE $<TARGET_OBJECTS:SanitizerDefaults>)
      endif()
    endforeach()
    get_property(subdirectories DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
    foreach(subdirectory IN LISTS subdirectories)
      lumivex_add_sanitizer_defaults(${subdirectory})
    endforeach()
  endfunction()
  cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL lumivex_add_sanitizer_defaults ${CMAKE_SOURCE_DIR})
endif()

find_package(PkgConfig REQUIRED)

# lumivex_library(Name SOURCES a.cpp ... [PUBLIC_DEPS ...] [PRIVATE_DEPS ...] [HEADER_DIR dir])
# A static library whose headers are included by folder name, <CoreX/CoreCString.h>. Each library has an
# include root of its own, <build>/include/Name, holding one link named after HEADER_DIR (default: the
# library's folder) that points at it; so a header is found only by targets that link its library, directly
# or through another library, and a header that includes one of a library it does not link fails to build.
function(lumivex_library name)
  cmake_parse_arguments(ARG "" "HEADER_DIR" "SOURCES;PUBLIC_DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  if(NOT ARG_HEADER_DIR)
    set(ARG_HEADER_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  get_filename_component(header_dir ${ARG_HEADER_DIR} ABSOLUTE)
  get_filename_component(folder ${header_dir} NAME)
  set(root ${CMAKE_BINARY_DIR}/include/${name})
  file(MAKE_DIRECTORY ${root})
  file(CREATE_LINK ${header_dir} ${root}/${folder} SYMBOLIC)
  target_include_directories(${name} PUBLIC ${root} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  # __FILE__ in a header names its source path (sdk/CoreX/...), not the link's.
  file(RELATIVE_PATH source_path ${CMAKE_SOURCE_DIR} ${header_dir})
  file(RELATIVE_PATH root_from_build ${CMAKE_BINARY_DIR} ${root})
  target_compile_options(${name} PUBLIC -fmacro-prefix-map=${root}/${folder}=${source_path}
                                        -fmacro-prefix-map=${root_from_build}/${folder}=${source_path})
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  set_property(GLOBAL APPEND PROPERTY LUMIVEX_LIBRARIES ${name})
  set_property(GLOBAL PROPERTY LUMIVEX_DEPS_${name} ${ARG_PUBLIC_DEPS} ${ARG_PRIVATE_DEPS})
endfunction()

# Libraries depend downward only: the configure step stops when lumivex_library dependencies form a circle.
# Libraries that use none of the others still left are taken away, from the bottom, then those that none
# of the others still left use, from the top; what remains lies on a circle.
function(lumivex_check_dependency_cycles)
  get_property(remaining GLOBAL PROPERTY LUMIVEX_LIBRARIES)
  foreach(direction IN ITEMS bottom top)
    set(changed TRUE)
    while(changed)
      set(changed FALSE)
      set(kept)
      foreach(library IN LISTS remaining)
        set(linked FALSE)
        foreach(other IN LISTS remaining)
          if(direction STREQUAL "bottom")
            set(user ${library})
            set(used ${other})
          else()
            set(user ${other})
            set(used ${library})
          endif()
          get_property(deps GLOBAL PROPERTY LUMIVEX_DEPS_${user})
          if(used IN_LIST deps)
            set(linked TRUE)
            break()
          endif()
        endforeach()
        if(linked)
          list(APPEND kept ${library})
        else()
          set(changed TRUE)
        endif()
      endforeach()
      set(remaining ${kept})
    endwhile()
  endforeach()
  if(remaining)
    message(FATAL_ERROR "These libraries depend on each other in a circle: ${remaining}")
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL lumivex_check_dependency_cycles)

# lumivex_test(Name SOURCES ... DEPS ... [PRIVATE_NETWORK] [PROPERTIES ...]): one GoogleTest program per
# library, registered with CTest; PROPERTIES are added to each of its tests. PRIVATE_NETWORK runs each test in
# a network namespace of its own (testing/private-network), for tests of the protocol's fixed UDP ports.
# Every test program links LumivexTesting (testing/): its <Testing/...> helpers.
function(lumivex_test name)
  if(NOT LUMIVEX_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "PRIVATE_NETWORK" "" "SOURCES;DEPS;PROPERTIES" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} LumivexTesting GTest::gtest GTest::gtest_main)
  if(ARG_PRIVATE_NETWORK)
    # gtest_discover_tests starts the program through its emulator, for listing and for each test.
    set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR ${CMAKE_SOURCE_DIR}/testing/private-network)
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       PROPERTIES TIMEOUT 300 ${ARG_PROPERTIES})
endfunction()

# lumivex_fuzz(Name SOURCES ... [DEPS ...] [CORPUS folder] [DICT file] [MAX_LEN bytes] [SEEDS program [args ...]]):
# a libFuzzer target, built only in a fuzz build (clang, -DLUMIVEX_FUZZ=ON). CORPUS is the folder of seed
# inputs kept in the repository (inputs that once showed a fault stay there), DICT a libFuzzer dictionary,
# MAX_LEN the largest input worth trying, SEEDS a program of the build that writes further seeds into the
# folder given as its last argument. All are recorded in <build>/fuzz-targets.txt for tools/run-fuzz, which
# `make fuzz` runs; the target fuzz_targets builds every fuzz target and seed program.
function(lumivex_fuzz name)
  if(NOT LUMIVEX_FUZZ)
    return()
  endif()
  cmake_parse_arguments(ARG "" "CORPUS;DICT;MAX_LEN" "SOURCES;DEPS;SEEDS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  foreach(path IN ITEMS CORPUS DICT)
    if(ARG_${path})
      get_filename_component(ARG_${path} ${ARG_${path}} ABSOLUTE)
    endif()
  endforeach()
  set(seeds "")
  set(seeds_args "")
  if(ARG_SEEDS)
    list(POP_FRONT ARG_SEEDS seeds_target)
    set(seeds "$<TARGET_FILE:${seeds_target}>")
    string(JOIN " " seeds_args ${ARG_SEEDS})
    set_property(GLOBAL APPEND PROPERTY LUMIVEX_FUZZ_PROGRAMS ${seeds_target})
  endif()
  set_property(GLOBAL APPEND PROPERTY LUMIVEX_FUZZ_PROGRAMS ${name})
  set_property(GLOBAL APPEND PROPERTY LUMIVEX_FUZZ_TARGETS
    "${name}|$<TARGET_FILE:${name}>|${ARG_CORPUS}|${ARG_DICT}|${ARG_MAX_LEN}|${seeds}|${seeds_args}")
endfunction()

# Once every folder has declared its targets: the list the runner reads (one target a line, fields between "|":
# name, program, corpus, dictionary, largest input, seed program, its arguments) and fuzz_targets.
function(lumivex_write_fuzz_manifest)
  get_property(lines GLOBAL PROPERTY LUMIVEX_FUZZ_TARGETS)
  get_property(programs GLOBAL PROPERTY LUMIVEX_FUZZ_PROGRAMS)
  string(JOIN "\n" content ${lines})
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/fuzz-targets.txt CONTENT "${content}\n")
  add_custom_target(fuzz_targets)
  if(programs)
    add_dependencies(fuzz_targets ${programs})
  endif()
endfunction()
if(LUMIVEX_FUZZ)
  cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL lumivex_write_fuzz_manifest)
endif()

# lumivex_bundle(target BUNDLE_NAME X EXTENSION component|bundle|framework|plugin|CMIO|app INFO_PLIST file
#                [RESOURCES file-or-folder ...] [PLUGINS bundle-target ...] [HELPERS program-target ...]
#                [OUTPUT_DIRECTORY dir])
# Lays a shared-library target (or, for an app, a program) out as a bundle, the way the Mac does:
#   <dir>/X.<ext>/Contents/Info.plist       INFO_PLIST with @BUNDLE_NAME@, @BUNDLE_EXECUTABLE@ and
#                                           @BUNDLE_EXTENSION@ replaced
#   <dir>/X.<ext>/Contents/MacOS/X          the library (no prefix, no suffix) or the program
#   <dir>/X.<ext>/Contents/Resources/...    each RESOURCES file, or folder with its contents
#   <dir>/X.<ext>/Contents/PlugIns/...      a copy of each PLUGINS target's bundle, made after it is built
#   <dir>/X.<ext>/Contents/Helpers/...      a copy of each HELPERS program, under its own file name
# <dir> is OUTPUT_DIRECTORY, by default ${CMAKE_BINARY_DIR}/bundles. The bundle's folder is left in the
# target property LUMIVEX_BUNDLE_DIR (for $<TARGET_PROPERTY:target,LUMIVEX_BUNDLE_DIR>).
function(lumivex_bundle target)
  cmake_parse_arguments(ARG "" "BUNDLE_NAME;EXTENSION;INFO_PLIST;OUTPUT_DIRECTORY" "RESOURCES;PLUGINS;HELPERS" ${ARGN})
  if(NOT ARG_BUNDLE_NAME OR NOT ARG_INFO_PLIST)
    message(FATAL_ERROR "lumivex_bundle(${target}): BUNDLE_NAME and INFO_PLIST are required")
  endif()
  if(NOT ARG_EXTENSION MATCHES "^(component|bundle|framework|plugin|CMIO|app)$")
    message(FATAL_ERROR "lumivex_bundle(${target}): EXTENSION must be component, bundle, framework, plugin, CMIO or app")
  endif()
  get_target_property(type ${target} TYPE)
  if(ARG_EXTENSION STREQUAL "app")
    if(NOT type STREQUAL "EXECUTABLE")
      message(FATAL_ERROR "lumivex_bundle(${target}): an app's target must be a program")
    endif()
  elseif(NOT type MATCHES "^(SHARED_LIBRARY|MODULE_LIBRARY)$")
    message(FATAL_ERROR "lumivex_bundle(${target}): the target must be a SHARED or MODULE library")
  endif()
  if(NOT ARG_OUTPUT_DIRECTORY)
    set(ARG_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bundles)
  endif()
  get_filename_component(info_plist ${ARG_INFO_PLIST} ABSOLUTE)

  set(bundle_dir ${ARG_OUTPUT_DIRECTORY}/${ARG_BUNDLE_NAME}.${ARG_EXTENSION})
  set_target_properties(${target} PROPERTIES
    LIBRARY_OUTPUT_DIRECTORY ${bundle_dir}/Contents/MacOS
    RUNTIME_OUTPUT_DIRECTORY ${bundle_dir}/Contents/MacOS
    OUTPUT_NAME ${ARG_BUNDLE_NAME}
    PREFIX ""
    SUFFIX ""
    LUMIVEX_BUNDLE_DIR ${bundle_dir})
  if(NOT ARG_EXTENSION STREQUAL "app")
    # A bundle is loaded on its own: every symbol it needs must be linked into it.
    target_link_options(${target} PRIVATE -Wl,--no-undefined)
  endif()

  set(BUNDLE_NAME ${ARG_BUNDLE_NAME})
  set(BUNDLE_EXECUTABLE ${ARG_BUNDLE_NAME})
  set(BUNDLE_EXTENSION ${ARG_EXTENSION})
  configure_file(${info_plist} ${bundle_dir}/Contents/Info.plist @ONLY)

  set(outputs)
  foreach(resource IN LISTS ARG_RESOURCES)
    get_filename_component(source ${resource} ABSOLUTE)
    get_filename_component(name ${source} NAME)
    if(IS_DIRECTORY ${source})
      file(GLOB_RECURSE inside CONFIGURE_DEPENDS ${source}/*)
      set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${target}.${name}.copied)
      add_custom_command(OUTPUT ${stamp}
        COMMAND ${CMAKE_COMMAND} -E copy_directory ${source} ${bundle_dir}/Contents/Resources/${name}
        COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
        DEPENDS ${inside} VERBATIM)
      list(APPEND outputs ${stamp})
    else()
      set(copy ${bundle_dir}/Contents/Resources/${name})
      add_custom_command(OUTPUT ${copy}
        COMMAND ${CMAKE_COMMAND} -E copy_if_different ${source} ${copy}
        DEPENDS ${source} VERBATIM)
      list(APPEND outputs ${copy})
    endif()
  endforeach()
  foreach(plugin IN LISTS ARG_PLUGINS)
    get_target_property(plugin_dir ${plugin} LUMIVEX_BUNDLE_DIR)
    get_filename_component(plugin_name ${plugin_dir} NAME)
    set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${target}.${plugin_name}.copied)
    add_custom_command(OUTPUT ${stamp}
      COMMAND ${CMAKE_COMMAND} -E rm -rf ${bundle_dir}/Contents/PlugIns/${plugin_name}
      COMMAND ${CMAKE_COMMAND} -E copy_directory ${plugin_dir} ${bundle_dir}/Contents/PlugIns/${plugin_name}
      COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
      DEPENDS ${plugin} $<TARGET_FILE:${plugin}> VERBATIM)
    list(APPEND outputs ${stamp})
  endforeach()
  foreach(helper IN LISTS ARG_HELPERS)
    get_target_property(helper_type ${helper} TYPE)
    if(NOT helper_type STREQUAL "EXECUTABLE")
      message(FATAL_ERROR "lumivex_bundle(${target}): the helper ${helper} must be a program")
    endif()
    set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${target}.${helper}.helper.copied)
    add_custom_command(OUTPUT ${stamp}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${bundle_dir}/Contents/Helpers
      COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:${helper}>
              ${bundle_dir}/Contents/Helpers/$<TARGET_FILE_NAME:${helper}>
      COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
      DEPENDS ${helper} $<TARGET_FILE:${helper}> VERBATIM)
    list(APPEND outputs ${stamp})
  endforeach()
  if(outputs)
    add_custom_target(${target}_resources DEPENDS ${outputs})
    add_dependencies(${target} ${target}_resources)
  endif()
endfunction()

# lumivex_test_resources(target FILES ...): copies the files next to the target's program. A program outside
# a bundle is its own (flat) main bundle, so the test finds them as the main bundle's resources.
function(lumivex_test_resources target)
  cmake_parse_arguments(ARG "" "" "FILES" ${ARGN})
  if(NOT TARGET ${target})
    return()
  endif()
  get_target_property(dir ${target} RUNTIME_OUTPUT_DIRECTORY)
  if(NOT dir)
    set(dir ${CMAKE_CURRENT_BINARY_DIR})
  endif()
  set(outputs)
  foreach(file IN LISTS ARG_FILES)
    get_filename_component(source ${file} ABSOLUTE)
    get_filename_component(name ${source} NAME)
    add_custom_command(OUTPUT ${dir}/${name}
      COMMAND ${CMAKE_COMMAND} -E copy_if_different ${source} ${dir}/${name}
      DEPENDS ${source} VERBATIM)
    list(APPEND outputs ${dir}/${name})
  endforeach()
  add_custom_target(${target}_resources DEPENDS ${outputs})
  add_dependencies(${target} ${target}_resources)
endfunction()
