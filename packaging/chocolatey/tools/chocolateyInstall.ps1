# Chocolatey's install of TavrinIP: the release zip is unpacked into this
# package's own tools folder (only administrators can write there; the
# setup must not run from a folder another program could change), then
# Install.exe runs silently with a log beside it. Chocolatey's
# InstallDir parameter (--params "/InstallDir:C:\Programs") becomes /D=.
# @URL@ and @SHA256@ are filled in by scripts/lib/make-release.py.
$ErrorActionPreference = 'Stop'
$toolsDir = Split-Path -Parent $MyInvocation.MyCommand.Definition
$setupDir = Join-Path $toolsDir 'setup'

Install-ChocolateyZipPackage -PackageName $env:ChocolateyPackageName `
    -Url '@URL@' -Checksum '@SHA256@' -ChecksumType 'sha256' `
    -UnzipLocation $setupDir

$logPath = Join-Path $env:TEMP "$($env:ChocolateyPackageName).install.log"
$silentArgs = "/S /LOG=`"$logPath`""
$parameters = Get-PackageParameters
# /D= is the last switch: the rest of the line is the folder.
if ($parameters['InstallDir']) { $silentArgs += " /D=$($parameters['InstallDir'])" }

# 0 is the only success; 1602, 1603, 1618, 1619 and 87 are failures.
Install-ChocolateyInstallPackage -PackageName $env:ChocolateyPackageName -FileType 'exe' `
    -File (Join-Path $setupDir 'Install.exe') -SilentArgs $silentArgs -ValidExitCodes @(0)

# The setup has copied what it needs; the unpacked release is not kept.
Remove-Item -LiteralPath $setupDir -Recurse -Force
