# Chocolatey's removal of TavrinIP: the installed UnInstall.exe, found through
# the uninstall entry, runs silently (/S, as the entry's QuietUninstallString
# says). It removes the product without any question and hands its own
# folder to a clean-up batch that ends a few seconds after it.
$ErrorActionPreference = 'Stop'
[array]$entries = Get-UninstallRegistryKey -SoftwareName 'TavrinIP'
if ($entries.Count -eq 0) {
    Write-Warning 'TavrinIP is not installed: nothing to remove.'
    return
}
if ($entries.Count -gt 1) {
    throw "More than one uninstall entry matches TavrinIP: $($entries.PSChildName -join ', ')"
}
$uninstaller = $entries[0].UninstallString.Trim('"')
$logPath = Join-Path $env:TEMP "$($env:ChocolateyPackageName).uninstall.log"

# 0 is the only success; 1602, 1603, 1618 and 87 are failures.
Uninstall-ChocolateyPackage -PackageName $env:ChocolateyPackageName -FileType 'exe' `
    -File $uninstaller -SilentArgs "/S /LOG=`"$logPath`"" -ValidExitCodes @(0)
