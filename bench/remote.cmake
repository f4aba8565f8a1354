# The loopback stand-ins of the remote tests serve the remote benchmarks too.
add_executable(bench_remote ${CMAKE_CURRENT_SOURCE_DIR}/remote.cpp
               ${PROJECT_SOURCE_DIR}/tests/remote/LoopbackServers.cpp ${PROJECT_SOURCE_DIR}/tests/support/TestSupport.cpp)
target_include_directories(bench_remote PRIVATE ${PROJECT_SOURCE_DIR}/tests/remote ${PROJECT_SOURCE_DIR}/tests/support)
target_compile_definitions(bench_remote PRIVATE VDK_SOURCE_DIR_DEFAULT="${PROJECT_SOURCE_DIR}")
target_compile_options(bench_remote PRIVATE ${VDK_WARNINGS})
target_link_libraries(bench_remote PRIVATE vdk_storage benchmark::benchmark)
