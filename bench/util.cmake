kivo_bench(log_filter DEPS kivo_util)
