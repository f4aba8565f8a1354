vdk_add_bench(netserver LIBS vdk_storage)
target_compile_definitions(bench_netserver PRIVATE VDK_SERVER_BINARY="$<TARGET_FILE:vdkserver>")
add_dependencies(bench_netserver vdkserver)
