kivo_bench(grid_input DEPS kivo_app)
kivo_bench(grid_reflow DEPS kivo_app)
kivo_bench(grid_flat_storage DEPS kivo_terminal)
kivo_bench(grid_secrets DEPS kivo_app)
