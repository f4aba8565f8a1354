vdk_add_bench(registry_lookup LIBS vdk_core)
