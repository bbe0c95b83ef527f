# The test starts the demo back end program itself, on a free port.
add_dependencies(${exe} korvelin_demo_backend)
target_compile_definitions(${exe} PRIVATE KORVELIN_DEMO_BACKEND_PROGRAM="$<TARGET_FILE:korvelin_demo_backend>")
