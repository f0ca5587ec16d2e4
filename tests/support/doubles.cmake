# Platform doubles (scripted prompter, fixed clock, recording opener and launcher, fixed ports and
# probe) and a core context on them, for tests and benchmarks; never part of the product.
add_library(rigwell_test_doubles STATIC
  ${CMAKE_CURRENT_LIST_DIR}/scripted_prompter.cpp ${CMAKE_CURRENT_LIST_DIR}/scripted_prompter.h
  ${CMAKE_CURRENT_LIST_DIR}/platform_doubles.h
  ${CMAKE_CURRENT_LIST_DIR}/core_fixture.cpp ${CMAKE_CURRENT_LIST_DIR}/core_fixture.h)
target_link_libraries(rigwell_test_doubles PUBLIC rigwell_core)
target_include_directories(rigwell_test_doubles PUBLIC ${CMAKE_CURRENT_LIST_DIR}/..)
