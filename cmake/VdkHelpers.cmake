# Build helpers shared by every subsystem, so that adding a source or test file
# needs no edit of a CMakeLists.txt.

set(VDK_WARNINGS -Wall -Wextra)
if(VDK_WERROR)
  list(APPEND VDK_WARNINGS -Werror)
endif()

# vdk_add_library(<name> [DEPS <targets>...])
# A static library from every .cpp/.h below the calling folder. A sub-folder
# with a CMakeLists.txt of its own is a library of its own: its files are left
# out here, and it joins the build after this library, which it may use.
function(vdk_add_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  file(GLOB children LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/*)
  set(own_libraries "")
  foreach(child ${children})
    if(IS_DIRECTORY ${child} AND EXISTS ${child}/CMakeLists.txt)
      list(FILTER srcs EXCLUDE REGEX "^${child}/")
      list(APPEND own_libraries ${child})
    endif()
  endforeach()
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_compile_options(${name} PRIVATE ${VDK_WARNINGS})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  foreach(child ${own_libraries})
    add_subdirectory(${child})
  endforeach()
endfunction()

# vdk_add_tests(LIBS <targets>...)
# One test program per *_test.cpp in the calling folder. The file name picks the
# ctest label: *_x11_test.cpp -> x11, *_net_test.cpp -> net,
# *_firebird_test.cpp -> firebird, *_e2e_test.cpp -> e2e, else unit.
# Helpers shared by the folder's tests live in the folder's other .cpp files.
# With VDK_TEST_PROGRAM_PER_FOLDER (the sanitizer build) the folder's unit tests
# are one program, <folder>_unit_test: one link, and one process's start and
# leak check, instead of one for each file.
# vdk_test_program() names the program that holds a given test file.
# SEPARATE_PROGRAMS keeps a program per file even then: for tests that each
# start the whole program, whose process-wide state the next one would meet.
option(VDK_TEST_PROGRAM_PER_FOLDER "Link each test folder's unit tests into one program" OFF)

function(vdk_add_tests)
  cmake_parse_arguments(ARG "SEPARATE_PROGRAMS" "" "LIBS" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  file(GLOB support CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(REMOVE_ITEM support ${tests} "")
  get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  # The helpers are compiled once for the folder's programs, not once for each.
  if(support)
    add_library(${folder}_test_support OBJECT ${support})
    target_compile_options(${folder}_test_support PRIVATE ${VDK_WARNINGS})
    target_include_directories(${folder}_test_support PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
    target_link_libraries(${folder}_test_support PRIVATE ${ARG_LIBS} vdk_testmain)
  endif()
  foreach(test_src ${tests})
    get_filename_component(base ${test_src} NAME_WE)
    set(target ${folder}_${base})
    set(label unit)
    set(props "")
    if(base MATCHES "_x11_test$")
      set(label x11)
      set(props RUN_SERIAL TRUE)
    elseif(base MATCHES "_e2e_test$")
      set(label e2e)
      set(props RUN_SERIAL TRUE)
    elseif(base MATCHES "_net_test$")
      set(label net)
    elseif(base MATCHES "_firebird_test$")
      set(label firebird)
      set(props RUN_SERIAL TRUE)
    endif()
    if(VDK_TEST_PROGRAM_PER_FOLDER AND NOT ARG_SEPARATE_PROGRAMS AND label STREQUAL "unit")
      set(target ${folder}_unit_test)
      set_property(GLOBAL PROPERTY vdk_test_program_${folder}_${base} ${target})
      if(TARGET ${target})
        target_sources(${target} PRIVATE ${test_src})
        continue()
      endif()
    endif()
    add_executable(${target} ${test_src})
    if(support)
      target_sources(${target} PRIVATE $<TARGET_OBJECTS:${folder}_test_support>)
    endif()
    target_compile_options(${target} PRIVATE ${VDK_WARNINGS})
    target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
    target_link_libraries(${target} PRIVATE ${ARG_LIBS} vdk_testmain)
    gtest_discover_tests(${target}
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 30
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
      PROPERTIES LABELS ${label} TIMEOUT 300 ${props})
  endforeach()
endfunction()

# vdk_test_program(<var> <folder>_<file>): the program holding the test file
# <file>.cpp of <folder>, or empty when it is not built.
function(vdk_test_program var name)
  get_property(program GLOBAL PROPERTY vdk_test_program_${name})
  if(NOT program)
    set(program ${name})
  endif()
  if(NOT TARGET ${program})
    set(program "")
  endif()
  set(${var} ${program} PARENT_SCOPE)
endfunction()

# vdk_add_bench(<name> LIBS <targets>...): one Google Benchmark program.
function(vdk_add_bench name)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  add_executable(bench_${name} ${CMAKE_CURRENT_SOURCE_DIR}/${name}.cpp)
  target_compile_options(bench_${name} PRIVATE ${VDK_WARNINGS})
  target_link_libraries(bench_${name} PRIVATE ${ARG_LIBS} benchmark::benchmark)
endfunction()
