# The engine tests host a view controller, which lives in the runner's widget library.
target_link_libraries(${exe} PRIVATE EngineView)
