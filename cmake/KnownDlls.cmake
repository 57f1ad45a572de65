# The system DLLs the shipped binaries may import directly: the KnownDLLs,
# which Windows maps from its \KnownDlls section and never looks for in the
# program's folder. Any other DLL beside an elevated Install.exe would be
# loaded in its place before the first line of our code runs.
#
# Source: the values of the registry key
#   HKLM\SYSTEM\CurrentControlSet\Control\Session Manager\KnownDLLs
# as Windows 7 SP1 and Windows 10 ship them (Microsoft's "Dynamic-link library
# search order" names this key as the list). Only names present on both are
# kept: Windows 10 added combase, coml2, gdiplus and SHCORE, Windows 7 still
# had iertutil, lpk, urlmon, usp10 and wininet, which Windows 10 dropped.
# Wine keeps no such list, so it cannot be read back here: re-check it with
# `reg query` on a Windows machine when one is at hand.
set(TAVRIN_KNOWN_DLLS
  advapi32 clbcatq comdlg32 difxapi gdi32 imagehlp imm32 kernel32 msctf msvcrt normaliz nsi ole32
  oleaut32 psapi rpcrt4 sechost setupapi shell32 shlwapi user32 wldap32 ws2_32)

# Our own DLL, loaded from the program's folder by design.
set(TAVRIN_OWN_DLLS XCGUI)
