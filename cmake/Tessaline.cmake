# tess_module(NAME DEPS...): a static library made of every .cpp in the calling folder.
# Modules are small so that one module's work in progress never breaks another's build.
function(tess_module name)
  file(GLOB _src CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB _hdr CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  if(_src)
    add_library(${name} STATIC ${_src} ${_hdr})
    target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/..)
    target_link_libraries(${name} PUBLIC ${ARGN})
    # Optimised for size: a station spends its time waiting and keeps the code resident for
    # weeks. The evaluation of alarms and the lists and texts it works on keep the default
    # optimisation: their speed is measured per alarm.
    if(NOT name MATCHES "^core_(text|lists|alert)$" AND CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo|MinSizeRel)$")
      target_compile_options(${name} PRIVATE -Os)
    endif()
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_CURRENT_SOURCE_DIR}/..)
    target_link_libraries(${name} INTERFACE ${ARGN})
  endif()
endfunction()

# tess_tests(LABEL LIBS...): one GoogleTest executable per Test*.cpp in the calling folder,
# registered with CTest under the given label.
function(tess_tests label)
  file(GLOB _tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/Test*.cpp)
  foreach(_t ${_tests})
    get_filename_component(_n ${_t} NAME_WE)
    set(_target ${label}_${_n})
    add_executable(${_target} ${_t})
    target_link_libraries(${_target} PRIVATE ${ARGN} GTest::gtest GTest::gmock tess_testsupport)
    add_test(NAME ${label}.${_n} COMMAND ${_target})
    set_tests_properties(${label}.${_n} PROPERTIES LABELS ${label}
      ENVIRONMENT "TESS_SOURCE_DIR=${CMAKE_SOURCE_DIR};TESS_BINARY_DIR=${CMAKE_BINARY_DIR}"
      TIMEOUT 600)
  endforeach()
endfunction()


# Under ThreadSanitizer: the settings for Qt's uninstrumented libraries and the clone fix of
# tests/ui/QtTsan.h in every test executable of the calling folder, and the project's
# suppressions for every test there, also when ctest runs alone.
function(tess_tsan_qt_tests)
  if(NOT TESS_TSAN)
    return()
  endif()
  get_property(_tests DIRECTORY PROPERTY TESTS)
  foreach(_t ${_tests})
    string(REPLACE "." "_" _target ${_t})
    if(TARGET ${_target})
      target_sources(${_target} PRIVATE ${CMAKE_SOURCE_DIR}/tests/ui/QtTsan.cpp)
    endif()
    set_property(TEST ${_t} APPEND PROPERTY ENVIRONMENT_MODIFICATION
      "TSAN_OPTIONS=string_append: suppressions=${CMAKE_SOURCE_DIR}/tests/support/tsan.supp")
  endforeach()
endfunction()
