# What `cmake --install` puts where the programs look for it (GNU layout under CMAKE_INSTALL_PREFIX):
#   bin/                                   every program (each CMakeLists.txt: install(TARGETS name))
#   lib/systemd/system/halvoran.service    the unit of packaging/, ExecStart pointing at bin/halvoran
#   share/icons/hicolor/<size>/apps/       the program icon
#   share/hvclient/geodata/ (and flags/)   the client's geolocation data: geodata/ of the source tree
#                                          when scripts/geodata has built it, else empty folders to fill
#   share/man/man1, man8                   the manual pages of packaging/man/
#   share/bash-completion/completions/     the completions of packaging/bash-completion/
#   share/metainfo/                        the client's AppStream description
# The test Install.StagedLayout installs into a staged DESTDIR and checks all of it.
include(GNUInstallDirs)

# The unit, written at install time so that --prefix moves ExecStart along with the program.
install(CODE "
  file(READ \"${PROJECT_SOURCE_DIR}/packaging/halvoran.service\" unit)
  string(REPLACE \"\\\"/usr/local/bin/halvoran\\\"\" \"\\\"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/halvoran\\\"\" unit \"\${unit}\")
  set(dir \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/lib/systemd/system\")
  message(STATUS \"Installing: \${dir}/halvoran.service\")
  file(MAKE_DIRECTORY \"\${dir}\")
  file(WRITE \"\${dir}/halvoran.service\" \"\${unit}\")
")

foreach(size 16 24 32 48 64 128 256)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/icons/halvoran-${size}.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME halvoran.png)
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/packaging/icons/halvoran.svg
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

file(GLOB hv_man1 ${PROJECT_SOURCE_DIR}/packaging/man/*.1)
file(GLOB hv_man8 ${PROJECT_SOURCE_DIR}/packaging/man/*.8)
install(FILES ${hv_man1} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${hv_man8} DESTINATION ${CMAKE_INSTALL_MANDIR}/man8)
foreach(program halvoran halvoran-tray hvtail hvdiagram hvdecode hvgeo hvsummary)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/bash-completion/${program}
          DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/packaging/org.example.halvoran.hvclient.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

install(DIRECTORY DESTINATION ${HV_CLIENT_DATADIR}/geodata/flags)
if(IS_DIRECTORY ${PROJECT_SOURCE_DIR}/geodata)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/geodata/ DESTINATION ${HV_CLIENT_DATADIR}/geodata)
endif()

# The programs: every executable that is neither a test (hv_add_gtest marks those) nor under bench/ or fuzz/.
# A program meant only for developers sets the target property HV_NOT_INSTALLED.
function(hv_collect_programs dir out)
  set(found ${${out}})
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(t ${targets})
    get_target_property(type ${t} TYPE)
    get_target_property(isTest ${t} HV_TEST)
    get_target_property(notInstalled ${t} HV_NOT_INSTALLED)
    if(type STREQUAL "EXECUTABLE" AND NOT isTest AND NOT notInstalled)
      list(APPEND found ${t})
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    if(NOT sub MATCHES "/(bench|fuzz)(/|$)")
      hv_collect_programs(${sub} found)
    endif()
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

if(HALVORAN_BUILD_TESTS)
  set(hv_programs "")
  hv_collect_programs(${PROJECT_SOURCE_DIR} hv_programs)
  list(SORT hv_programs)
  add_test(NAME Install.StagedLayout
    COMMAND bash ${PROJECT_SOURCE_DIR}/packaging/tests/install-layout.sh ${CMAKE_BINARY_DIR}
            ${CMAKE_INSTALL_PREFIX} ${CMAKE_INSTALL_BINDIR} ${CMAKE_INSTALL_DATADIR} ${hv_programs})
  set_tests_properties(Install.StagedLayout PROPERTIES TIMEOUT 300)

  # Every program's manual page and completion against its --help.
  set(hv_program_files "")
  foreach(p ${hv_programs})
    list(APPEND hv_program_files "${p}=$<TARGET_FILE:${p}>")
  endforeach()
  add_test(NAME Install.ManualPages
    COMMAND bash ${PROJECT_SOURCE_DIR}/packaging/tests/manpages.sh ${PROJECT_SOURCE_DIR}/packaging/man
            ${PROJECT_SOURCE_DIR}/packaging/bash-completion ${hv_program_files})
  set_tests_properties(Install.ManualPages PROPERTIES TIMEOUT 120)
  add_test(NAME Install.CompletionValues
    COMMAND bash ${PROJECT_SOURCE_DIR}/packaging/tests/completion.sh ${PROJECT_SOURCE_DIR}/packaging/bash-completion)
endif()

if(HALVORAN_BUILD_TESTS)
  # The rsyslog fleet recipe (packaging/rsyslog/) with real rsyslogd processes, then halvoran and hvtail on
  # the gathered file; skipped (77) only where rsyslogd cannot run.
  find_package(Python3 COMPONENTS Interpreter)
  if(Python3_Interpreter_FOUND)
    add_test(NAME Packaging.RsyslogFleet
      COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/packaging/tests/rsyslog_fleet.py ${CMAKE_BINARY_DIR})
    set_tests_properties(Packaging.RsyslogFleet PROPERTIES TIMEOUT 120 SKIP_RETURN_CODE 77)
  endif()
endif()
