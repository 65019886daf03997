// The release the tests expect the programs to announce, written once for every test that checks a
// version text. Keep it equal to project(VERSION) in the top CMakeLists.txt.
#pragma once

#define HV_EXPECTED_VERSION "1.0.12"
