kivo_bench(blocks_sum_tree DEPS sum_tree kivo_util)
target_include_directories(bench_blocks_sum_tree PRIVATE ${CMAKE_SOURCE_DIR}/app/src)
kivo_bench(blocks_forwarding DEPS kivo_app)
