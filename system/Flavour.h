// Which program this copy of the shared subsystems is built into. The two
// programs compile the same sources; the build defines exactly one flavour.
#pragma once

enum class ProgramKind { Installer, Uninstaller };

#if defined(TAVRIN_FLAVOUR_INSTALLER) && !defined(TAVRIN_FLAVOUR_UNINSTALLER)
inline constexpr ProgramKind kProgramKind = ProgramKind::Installer;
#elif defined(TAVRIN_FLAVOUR_UNINSTALLER) && !defined(TAVRIN_FLAVOUR_INSTALLER)
inline constexpr ProgramKind kProgramKind = ProgramKind::Uninstaller;
#else
#error "define exactly one of TAVRIN_FLAVOUR_INSTALLER and TAVRIN_FLAVOUR_UNINSTALLER"
#endif

inline constexpr bool kIsInstaller = kProgramKind == ProgramKind::Installer;
