# rigwell_header_check: one translation unit per header of src/ and tests/, each including just
# that header, compiled with no precompiled header. Built with the suite, so CI shows a header
# that does not stand alone.
file(GLOB_RECURSE _rigwell_headers RELATIVE ${PROJECT_SOURCE_DIR} CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/src/*.h ${PROJECT_SOURCE_DIR}/tests/*.h)
list(SORT _rigwell_headers)
set(_rigwell_header_units)
foreach(_h ${_rigwell_headers})
  string(MAKE_C_IDENTIFIER ${_h} _id)
  set(_unit ${CMAKE_CURRENT_BINARY_DIR}/header_check/${_id}.cpp)
  set(_text "#include \"${PROJECT_SOURCE_DIR}/${_h}\"\n")
  if(EXISTS ${_unit})
    file(READ ${_unit} _old)
  else()
    set(_old "")
  endif()
  if(NOT _old STREQUAL _text)
    file(WRITE ${_unit} ${_text})
  endif()
  list(APPEND _rigwell_header_units ${_unit})
endforeach()
add_library(rigwell_header_check OBJECT ${_rigwell_header_units})
set_target_properties(rigwell_header_check PROPERTIES AUTOMOC OFF AUTORCC OFF)
target_link_libraries(rigwell_header_check PRIVATE rigwell_gui rigwell_core rigwell_fake_controller
  rigwell_test_doubles rigwell_test_processes GTest::gtest GTest::gmock Qt6::Test Qt6::Widgets
  Qt6::Network Qt6::SerialPort)
target_include_directories(rigwell_header_check PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
# Only parsing matters here.
target_compile_options(rigwell_header_check PRIVATE -O0 -g0)
# The paths the suite's own headers name, as every test executable gets them.
target_compile_definitions(rigwell_header_check PRIVATE RIGWELL_TEST_SOURCE_DIR="${PROJECT_SOURCE_DIR}/tests"
  RIGWELL_TESTS_DIR="${PROJECT_SOURCE_DIR}/tests" RIGWELL_BINARY_DIR="${PROJECT_BINARY_DIR}")
