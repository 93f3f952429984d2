# Painting a dense terminal screen, and creating and driving a terminal manager.
kivo_bench(grid_renderer_scene DEPS kivo_app)
kivo_bench(terminal_manager DEPS kivo_app)
