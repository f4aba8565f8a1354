vdk_add_bench(macro_expansion LIBS vdk_macros)
