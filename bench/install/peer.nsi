; The comparison installer: the benchmark payload with the same kind of work our quiet
; install does (files, an uninstaller, an uninstall registration, two shortcuts), and an
; uninstaller that undoes it. Built by run.sh: makensis -DPAYLOAD=<folder> -DOUTFILE=<exe>.
Unicode true
Target amd64-unicode
SetCompressor zlib
RequestExecutionLevel admin
SilentInstall normal
Name "GCBench"
OutFile "${OUTFILE}"
InstallDir "C:\gcbench\nsis"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\GCBenchNSIS"

Section "Install"
  SetOutPath "$INSTDIR"
  File /r "${PAYLOAD}\*.*"
  WriteUninstaller "$INSTDIR\uninst.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "GCBench NSIS"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" "$INSTDIR\uninst.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\uninst.exe"
  CreateShortCut "$DESKTOP\GCBench NSIS.lnk" "$INSTDIR\zembraGC.exe"
  CreateDirectory "$SMPROGRAMS\GCBench NSIS"
  CreateShortCut "$SMPROGRAMS\GCBench NSIS\GCBench NSIS.lnk" "$INSTDIR\zembraGC.exe"
SectionEnd

Section "Uninstall"
  Delete "$DESKTOP\GCBench NSIS.lnk"
  RMDir /r "$SMPROGRAMS\GCBench NSIS"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  ; Run with _?=$INSTDIR the uninstaller works in place, so it cannot delete itself.
  RMDir /r "$INSTDIR"
SectionEnd
