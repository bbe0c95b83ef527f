# The screen tests drive the board against the same fake back end as the board's own tests.
target_sources(${exe} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/board/board_fixture.cpp)
target_include_directories(${exe} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/board)
