# Benchmarks of the renderer, fonts and text layout.
kivo_bench(rendering_frame DEPS ui)
kivo_bench(rendering_layout DEPS ui)
