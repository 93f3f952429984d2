# The workspace window: the tab bar and a frame of a window with many tabs.
kivo_bench(workspace_tab_bar DEPS kivo_app)
