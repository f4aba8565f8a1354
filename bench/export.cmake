vdk_add_bench(export LIBS vdk_importexport vdk_storage Qt6::Widgets)
