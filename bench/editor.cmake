vdk_add_bench(editor LIBS vdk_tree vdk_storage vdk_platform Qt6::Widgets)
