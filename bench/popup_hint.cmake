vdk_add_bench(popup_hint LIBS vdk_storage vdk_expansion)
