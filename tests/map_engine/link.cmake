# The smoke test loads the map's web engine host library as the console does.
add_dependencies(${exe} korvelin_map_web_host)
