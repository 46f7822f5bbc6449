// Byte-level rules of the install worker: the status text while unpacking, and which
// archive entry names may be written below the install folder.
#pragma once

#include <string>
#include <vector>

#include "base/text.h"  // TrimWhiteSpace, which the entry names go through

namespace gc {

// "正在安装，请稍后...(folder\name)", shortened so that folder and name together take
// at most 48 characters; every "/" shown as "\".
std::wstring InstallTipText(const std::wstring& folder, const std::wstring& name);

// True when the (trimmed) archive entry name stays inside the folder it is unpacked to:
// not absolute, no drive letter or other colon, no UNC or root prefix, and no component
// that walks up ("..", or dots and blanks that Windows folds into it). Both "/" and "\"
// count as separators.
bool IsSafeEntryName(const std::wstring& name);

// True when every "/"- or "\\"-separated component of the entry name is one Windows can
// hold as it is: no control characters, none of * ? " < > | :, no trailing dot or blank
// (Windows would drop them, so two names could land on one file), no device name (CON,
// PRN, AUX, NUL, COM1-9, LPT1-9, COM and LPT with a superscript 1-3, CONIN$, CONOUT$), with
// or without an extension, and nothing shaped like an 8.3 short name ("NAME~1.TXT"), which
// could reach another file or folder through its short-name alias. Empty components (a
// directory entry's final "/") are allowed.
bool IsWindowsEntryName(const std::wstring& name);

// The program and the parameters of a configured command started from `folder`: the
// program part is the command's first word, or its quoted text when it starts with a
// quote, taken relative to the folder ("/" read as "\"); the parameters are the rest,
// trimmed. False when there is no program part.
bool SplitFolderCommand(const std::wstring& folder, const std::wstring& command, std::wstring* program,
                        std::wstring* parameters);

// The command line for CreateProcess: the program in quotes, then the parameters, so a
// folder with blanks names one program.
std::wstring QuotedCommandLine(const std::wstring& program, const std::wstring& parameters);

// Why a folder from the command line ("/D") or the registry cannot be used as a base for
// files this program writes or deletes.
enum class FolderFault {
  kNone,
  kNotAbsolute,  // no drive ("C:\...") or share ("\\server\share\...") path
  kRoot,         // a drive or share root itself
  kProtected,    // one of the refused folders itself (the Windows folder, Program Files, ...)
};
// `refused` holds canonical paths (CanonicalPath).
FolderFault CheckChosenFolder(const std::wstring& folder, const std::vector<std::wstring>& refused);

}  // namespace gc
