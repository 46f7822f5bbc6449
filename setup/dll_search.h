// Where the setup program takes DLLs from. It runs elevated from folders such as
// Downloads, where anyone may drop a DLL beside it: only System32 is searched.
#pragma once

namespace gc {

// Limits the default DLL search of the process to System32 (SetDefaultDllDirectories).
// Call first thing in the program entry. Returns false on systems without the call
// (Windows 7 before KB2533623); the delay-load hook then still loads by full path.
bool RestrictDllSearchToSystem32();

}  // namespace gc
