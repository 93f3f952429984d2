kivo_bench(find_terminal DEPS kivo_app)
kivo_bench(sum_tree_cursor DEPS sum_tree kivo_util)
