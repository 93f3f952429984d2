# From a resting pointer over a file name in a block's output to its link (at most 45 ms).
kivo_bench(path_hover DEPS kivo_app)
