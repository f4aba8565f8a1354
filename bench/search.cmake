vdk_add_bench(search LIBS vdk_tree vdk_storage)
