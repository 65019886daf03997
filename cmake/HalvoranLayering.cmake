# The layering check: CMake writes every target of the tree (its folder, sources and the libraries it
# links) to layering-targets.tsv, and the test "Layering.Tree" runs scripts/check-layering over it.
# That script fails when a file includes a header of a library its target does not link (directly or
# through the public links of what it links), on an include cycle between files, on a cycle between
# libraries, and when ARCHITECTURE.md's table of libraries differs from the links the build makes.

function(hv_collect_targets dir out)
  get_property(found DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    hv_collect_targets(${sub} below)
    list(APPEND found ${below})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

if(HALVORAN_BUILD_TESTS)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  hv_collect_targets(${PROJECT_SOURCE_DIR} hv_all_targets)
  # One line a target: name, kind, folder, sources, linked libraries, libraries passed on to dependents.
  set(rows "")
  foreach(t ${hv_all_targets})
    get_target_property(type ${t} TYPE)
    if(NOT type MATCHES "^(STATIC_LIBRARY|INTERFACE_LIBRARY|EXECUTABLE|SHARED_LIBRARY|OBJECT_LIBRARY)$")
      continue()
    endif()
    get_target_property(isTest ${t} HV_TEST)
    get_target_property(folder ${t} SOURCE_DIR)
    get_target_property(sources ${t} SOURCES)
    get_target_property(links ${t} LINK_LIBRARIES)
    get_target_property(passed ${t} INTERFACE_LINK_LIBRARIES)
    foreach(v sources links passed)
      if(NOT ${v})
        set(${v} "")
      endif()
    endforeach()
    if(isTest)
      set(type TEST)
    endif()
    # Generated files (resources, moc) belong to no layer.
    set(own "")
    foreach(src ${sources})
      get_filename_component(full "${src}" ABSOLUTE BASE_DIR "${folder}")
      string(FIND "${full}" "${CMAKE_BINARY_DIR}/" inBuild)
      if(NOT inBuild EQUAL 0)
        list(APPEND own "${src}")
      endif()
    endforeach()
    set(sources "${own}")
    string(APPEND rows "${t}\t${type}\t${folder}\t${sources}\t${links}\t${passed}\n")
  endforeach()
  file(WRITE ${CMAKE_BINARY_DIR}/layering-targets.tsv "${rows}")

  add_test(NAME Layering.Tree
    COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/scripts/check-layering
            ${CMAKE_BINARY_DIR}/layering-targets.tsv ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/ARCHITECTURE.md)
  add_test(NAME Layering.Checker
    COMMAND ${Python3_EXECUTABLE} -m unittest -q check_layering_test
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}/scripts/tests)
  set_tests_properties(Layering.Tree Layering.Checker PROPERTIES TIMEOUT 120)
endif()
