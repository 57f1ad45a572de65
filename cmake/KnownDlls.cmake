# The system DLLs the shipped binaries may import directly: the KnownDLLs,
# which Windows maps from its \KnownDlls section and never looks for in the
# program's folder. Any other DLL beside an elevated Install.exe would be
# loaded in its place before the first line of our code runs.
#
# Source: the values of the registry key
#   HKLM\SYSTEM\CurrentControlSet\Control\Session Manager\KnownDLLs
# which Microsoft's "Dynamic-link library search order" names as the list.
# The names below were taken from published listings of that key's values on
# Windows 7 SP1 and on Windows 10, not read back from a machine here: Wine
# keeps no such list and no Windows machine is at hand. Only names on both
# are kept: Windows 10 added combase, coml2, gdiplus and SHCORE, Windows 7
# still had iertutil, lpk, urlmon, usp10 and wininet. Keeping to that common
# part errs on the safe side: a name missing here only makes the check
# stricter. Re-check with `reg query` on each Windows version when one is at
# hand, and before adding a name.
set(TAVRIN_KNOWN_DLLS
  advapi32 clbcatq comdlg32 difxapi gdi32 imagehlp imm32 kernel32 msctf msvcrt normaliz nsi ole32
  oleaut32 psapi rpcrt4 sechost setupapi shell32 shlwapi user32 wldap32 ws2_32)

# Our own DLL, loaded from the program's folder by design.
set(TAVRIN_OWN_DLLS XCGUI)
