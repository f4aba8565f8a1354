# The program's own wiring over the fake desktop, with a database phrase file
# behind a switch of the benchmark's own in front of the Firebird server.
vdk_add_bench(sql_server_gone LIBS vdk_app)
target_sources(bench_sql_server_gone PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/TestSupport.cpp)
target_include_directories(bench_sql_server_gone PRIVATE ${PROJECT_SOURCE_DIR}/tests/support
                           ${PROJECT_SOURCE_DIR}/tests/app ${PROJECT_SOURCE_DIR}/tests/remote)
target_compile_definitions(bench_sql_server_gone PRIVATE VDK_SOURCE_DIR_DEFAULT="${PROJECT_SOURCE_DIR}")
