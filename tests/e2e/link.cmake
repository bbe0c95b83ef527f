# The test starts the demo back end program itself, on a free port, and hosts the program's
# own window from the runner library.
add_dependencies(${exe} korvelin_demo_backend)
target_compile_definitions(${exe} PRIVATE KORVELIN_DEMO_BACKEND_PROGRAM="$<TARGET_FILE:korvelin_demo_backend>")
target_link_libraries(${exe} PRIVATE Runner)
# Each journey compiles on its own: the journeys change one at a time, and one unity batch of all
# of them made every change rebuild every journey.
set_target_properties(${exe} PROPERTIES UNITY_BUILD OFF)
