// Opening installed folders to every user.
#pragma once

#include <string>

// Gives the group Everyone full control of the folder and everything below it, unless
// its access list already holds an explicit entry for Everyone. Vista and later only;
// every failure leaves the folder as it was, nothing is reported.
void GrantEveryoneFullAccess(const std::wstring& folderPath);
