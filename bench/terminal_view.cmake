# Painting a dense terminal screen, and creating and driving a terminal manager.
kivo_bench(grid_renderer_scene DEPS kivo_app)
kivo_bench(terminal_manager DEPS kivo_app)
# The view's keymap context, a block's context menu, selected blocks' text and its key bindings.
kivo_bench(terminal_view_actions DEPS kivo_app)
# One frame of the block list over a session of thousands of commands.
kivo_bench(block_list_element DEPS kivo_app)
# Building a view with its children, the wake-up throttle, and the shell's typeahead of 4 KiB.
kivo_bench(terminal_view_session DEPS kivo_app)
