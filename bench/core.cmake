kivo_bench(core_colour_and_text DEPS kivo_core kivo_util)
