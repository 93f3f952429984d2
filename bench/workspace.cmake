# The workspace window: the tab bar and a frame of a window with many tabs.
kivo_bench(workspace_tab_bar DEPS kivo_app)
# The workspace's wiring: saving ten windows, one event to a hundred subscribers.
kivo_bench(workspace_child_wiring DEPS kivo_app)
# A new window of the running executable to its first frame, under a display.
kivo_bench(workspace_new_window DEPS kivo_app)
