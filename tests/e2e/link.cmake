# The test starts the demo back end program itself, on a free port, and hosts the program's
# own window from the runner library.
add_dependencies(${exe} korvelin_demo_backend)
target_compile_definitions(${exe} PRIVATE KORVELIN_DEMO_BACKEND_PROGRAM="$<TARGET_FILE:korvelin_demo_backend>")
target_link_libraries(${exe} PRIVATE Runner)
