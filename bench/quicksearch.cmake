vdk_add_bench(quicksearch LIBS vdk_tree vdk_storage vdk_platform Qt6::Widgets)
