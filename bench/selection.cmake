kivo_bench(selection_block_list DEPS kivo_app)
