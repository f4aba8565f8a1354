vdk_add_bench(autolearn LIBS vdk_autolearn)
