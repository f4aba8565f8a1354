vdk_add_bench(import LIBS vdk_importexport vdk_tree vdk_storage Qt6::Widgets)
