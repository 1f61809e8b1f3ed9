; The ORVANE installer for Windows (x64), made by scripts/package-windows with
; Debian's NSIS:
;   makensis -DVERSION=2.0.0 -DSTAGE=<the unpacked zip's folder> -DOUT=<setup.exe> orvane.nsi
; It installs what the zip holds into Program Files, with a Start menu entry and an
; uninstaller; opening .hex files with ORVANE is a choice, off unless ticked.
; "/S" installs (and uninstalls) silently with the default choices.

; A 64-bit installer: the programs are 64-bit, and wine64 alone runs it.
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin

!ifndef VERSION | STAGE | OUT
  !error "give -DVERSION=..., -DSTAGE=... and -DOUT=..."
!endif

!include "MUI2.nsh"

Name "ORVANE ${VERSION}"
OutFile "${OUT}"
InstallDir "$PROGRAMFILES64\ORVANE"
InstallDirRegKey HKLM "Software\ORVANE" "InstallDir"
BrandingText "ORVANE ${VERSION}"

VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "ORVANE"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "FileDescription" "ORVANE ${VERSION} setup"
VIAddVersionKey "LegalCopyright" "GPL-3.0-or-later"

!define MUI_ICON "${STAGE}\orvane.ico"
!define MUI_UNICON "${STAGE}\orvane.ico"
!define MUI_ABORTWARNING
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\ORVANE"

!insertmacro MUI_PAGE_LICENSE "${STAGE}\LICENSE.txt"
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

Function .onInit
  SetRegView 64
FunctionEnd

Function un.onInit
  SetRegView 64
FunctionEnd

Section "ORVANE (required)" SecProgram
  SectionIn RO
  SetOutPath "$INSTDIR"
  File /r "${STAGE}\*.*"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  WriteRegStr HKLM "Software\ORVANE" "InstallDir" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "ORVANE"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "ORVANE"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\orvane.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  SetShellVarContext all
  CreateDirectory "$SMPROGRAMS\ORVANE"
  CreateShortcut "$SMPROGRAMS\ORVANE\ORVANE.lnk" "$INSTDIR\orvane.exe"
  CreateShortcut "$SMPROGRAMS\ORVANE\Uninstall ORVANE.lnk" "$INSTDIR\uninstall.exe"
SectionEnd

; Off unless ticked: another program may own .hex files.
Section /o "Open .hex files with ORVANE" SecHex
  WriteRegStr HKLM "Software\Classes\ORVANE.hex" "" "Intel HEX file"
  WriteRegStr HKLM "Software\Classes\ORVANE.hex\DefaultIcon" "" "$INSTDIR\orvane.exe,0"
  WriteRegStr HKLM "Software\Classes\ORVANE.hex\shell\open\command" "" '"$INSTDIR\orvane.exe" "%1"'
  ReadRegStr $0 HKLM "Software\Classes\.hex" ""
  WriteRegStr HKLM "Software\ORVANE" "PreviousHexClass" "$0"
  WriteRegStr HKLM "Software\Classes\.hex" "" "ORVANE.hex"
  WriteRegStr HKLM "Software\ORVANE" "HexAssociation" "1"
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
SectionEnd

Section "Uninstall"
  ReadRegStr $0 HKLM "Software\ORVANE" "HexAssociation"
  ${If} $0 == "1"
    ReadRegStr $1 HKLM "Software\Classes\.hex" ""
    ${If} $1 == "ORVANE.hex"
      ReadRegStr $2 HKLM "Software\ORVANE" "PreviousHexClass"
      WriteRegStr HKLM "Software\Classes\.hex" "" "$2"
    ${EndIf}
    DeleteRegKey HKLM "Software\Classes\ORVANE.hex"
    System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
  ${EndIf}
  SetShellVarContext all
  Delete "$SMPROGRAMS\ORVANE\ORVANE.lnk"
  Delete "$SMPROGRAMS\ORVANE\Uninstall ORVANE.lnk"
  RMDir "$SMPROGRAMS\ORVANE"
  ; What the installer put there, and nothing else: a person's own files stay.
  !include "${STAGE}\..\uninstall-files.nsh"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  DeleteRegKey HKLM "Software\ORVANE"
SectionEnd

LangString DESC_SecProgram ${LANG_ENGLISH} "The window (orvane.exe), the command line (orvane-cli.exe) and what they need."
LangString DESC_SecHex ${LANG_ENGLISH} "Double-clicking an Intel HEX file opens it in ORVANE."
!insertmacro MUI_FUNCTION_DESCRIPTION_BEGIN
  !insertmacro MUI_DESCRIPTION_TEXT ${SecProgram} $(DESC_SecProgram)
  !insertmacro MUI_DESCRIPTION_TEXT ${SecHex} $(DESC_SecHex)
!insertmacro MUI_FUNCTION_DESCRIPTION_END
