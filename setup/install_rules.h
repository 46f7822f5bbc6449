// Byte-level rules of the install worker: the status text while unpacking, and which
// archive entry names may be written below the install folder.
#pragma once

#include <string>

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
// (Windows would drop them, so two names could land on one file), and no device name
// (CON, PRN, AUX, NUL, COM1-9, LPT1-9, CONIN$, CONOUT$), with or without an extension.
// Empty components (a directory entry's final "/") are allowed.
bool IsWindowsEntryName(const std::wstring& name);

}  // namespace gc
