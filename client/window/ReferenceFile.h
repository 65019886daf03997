// Where the user reference (reference.txt) and the other files delivered with the client lie: beside
// the program, else in the installed data folder. Needs the application object; main thread.
#pragma once

#include <QString>

namespace ReferenceFile {

inline constexpr char kFileName[] = "reference.txt";

// The first candidate that exists; the one beside the program when none does (so a message can
// name where it was expected).
QString path();

} // namespace ReferenceFile
