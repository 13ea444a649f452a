; The installer of helmert for Windows: the programs into Program Files, their
; folder on the user's PATH, an entry in Apps and Features, and the window in
; the Start menu when it is included. The uninstaller removes exactly what was
; installed. Built by build.sh:
;   makensis -INPUTCHARSET UTF8 -DSTAGE=<folder> -DOUTFILE=<file> -DVERSION=<x.y.z>
;            [-DWITH_WINDOW] installer.nsi
; where <folder> holds the files to install and files.nsh and unfiles.nsh,
; the lists of its files and folders.
; A 64-bit installer for 64-bit programs (wine64 runs it too).
Target amd64-unicode
!include "LogicLib.nsh"
!include "WinMessages.nsh"
!include "WordFunc.nsh"
!include "x64.nsh"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\helmert"

Name "helmert ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\helmert"
RequestExecutionLevel admin
SetCompressor /SOLID lzma
ManifestSupportedOS all
ShowInstDetails nevershow
ShowUninstDetails nevershow
Icon "helmert.ico"
UninstallIcon "helmert.ico"

LoadLanguageFile "${NSISDIR}\Contrib\Language files\Japanese.nlf"
LoadLanguageFile "${NSISDIR}\Contrib\Language files\English.nlf"

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Function .onInit
  ${IfNot} ${RunningX64}
    MessageBox MB_ICONSTOP "helmert needs 64-bit Windows." /SD IDOK
    Abort
  ${EndIf}
  SetRegView 64
FunctionEnd

Function un.onInit
  SetRegView 64
FunctionEnd

Section
  SetOutPath "$INSTDIR"
  !include "${STAGE}\files.nsh"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "helmert"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "The helmert developers"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\mifrotate.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1

  ; The folder on the PATH of the user, once.
  ReadRegStr $0 HKCU "Environment" "Path"
  ${WordAdd} "$0" ";" "+$INSTDIR" $1
  WriteRegExpandStr HKCU "Environment" "Path" "$1"
  SendMessage ${HWND_BROADCAST} ${WM_SETTINGCHANGE} 0 "STR:Environment" /TIMEOUT=5000

!ifdef WITH_WINDOW
  SetShellVarContext all
  CreateShortcut "$SMPROGRAMS\ヘルマート変換.lnk" "$INSTDIR\helmert.exe"
!endif
SectionEnd

Section "Uninstall"
  !include "${STAGE}\unfiles.nsh"
  ; Settings written beside the window by an administrator; a user's own
  ; settings in the application data folder stay.
  Delete "$INSTDIR\helmert.ini"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"

  ReadRegStr $0 HKCU "Environment" "Path"
  ${un.WordAdd} "$0" ";" "-$INSTDIR" $1
  ${If} $1 == ""
    DeleteRegValue HKCU "Environment" "Path"
  ${Else}
    WriteRegExpandStr HKCU "Environment" "Path" "$1"
  ${EndIf}
  SendMessage ${HWND_BROADCAST} ${WM_SETTINGCHANGE} 0 "STR:Environment" /TIMEOUT=5000

!ifdef WITH_WINDOW
  SetShellVarContext all
  Delete "$SMPROGRAMS\ヘルマート変換.lnk"
!endif
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
