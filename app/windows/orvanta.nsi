; The Windows installer, built by Debian's makensis with the Windows program
; (app/windows/windows_program.cmake): per-machine into Program Files\Orvanta,
; a Start menu entry with the icon, an entry in "Apps & features" whose
; uninstaller removes everything, and the photo reduction as a component of
; its own that can be left out, as the two Debian packages split it.
;
; Silent, for deployment:  Orvanta-VERSION-setup.exe /S [/NOIMAGING] [/D=FOLDER]
;                          "C:\Program Files\Orvanta\uninstall.exe" /S
;
; Defined by the build: VERSION, STAGE (the program folder), OUTFILE.
; A 64-bit installer, for the 64-bit program (and for Wine without 32-bit
; support, where the tests run it).
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin
ManifestDPIAware true

!include "MUI2.nsh"
!include "FileFunc.nsh"
!include "LogicLib.nsh"

!define PRODUCT "Orvanta ファイル一括コピー"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Orvanta"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Orvanta"
BrandingText "Orvanta ${VERSION}"
VIProductVersion "${VERSION}.0.0"
VIAddVersionKey /LANG=1041 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1041 "FileDescription" "${PRODUCT} のセットアップ"
VIAddVersionKey /LANG=1041 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1041 "CompanyName" "The Orvanta developers"
VIAddVersionKey /LANG=1041 "LegalCopyright" "The Orvanta developers"

!define MUI_ICON "${STAGE}/orvanta.ico"
!define MUI_UNICON "${STAGE}/orvanta.ico"
!define MUI_COMPONENTSPAGE_NODESC
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Japanese"

Section "Orvanta" SecProgram
  SectionIn RO
  SetOutPath "$INSTDIR"
  File "${STAGE}/orvanta.exe"
  File "${STAGE}/Qt6Core.dll"
  File "${STAGE}/Qt6Gui.dll"
  File "${STAGE}/Qt6Widgets.dll"
  File "${STAGE}/libstdc++-6.dll"
  File "${STAGE}/libgcc_s_seh-1.dll"
  File "${STAGE}/libwinpthread-1.dll"
  SetOutPath "$INSTDIR\platforms"
  File "${STAGE}/platforms/qwindows.dll"
  SetOutPath "$INSTDIR\styles"
  File "${STAGE}/styles/qwindowsvistastyle.dll"
  SetOutPath "$INSTDIR\translations"
  File "${STAGE}/translations/qtbase_ja.qm"
  SetOutPath "$INSTDIR"
  CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\orvanta.exe" "" "$INSTDIR\orvanta.exe" 0
  WriteUninstaller "$INSTDIR\uninstall.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\orvanta.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "The Orvanta developers"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "画像縮小" SecImaging
  SetOutPath "$INSTDIR"
  File "${STAGE}/orvanta_imaging.dll"
  File "${STAGE}/orvanta-imaging-helper.exe"
  File "${STAGE}/libjpeg-62.dll"
  File "${STAGE}/libpng16.dll"
  File "${STAGE}/libwebp.dll"
  File "${STAGE}/libzlib.dll"
SectionEnd

; The size "Apps & features" shows, of what was installed.
Section "-size"
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Function .onInit
  SetRegView 64
  SetShellVarContext all
  ; /NOIMAGING leaves the photo reduction out.
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/NOIMAGING" $1
  ${IfNot} ${Errors}
    SectionSetFlags ${SecImaging} 0
  ${EndIf}
FunctionEnd

Function un.onInit
  SetRegView 64
  SetShellVarContext all
FunctionEnd

Section "Uninstall"
  Delete "$INSTDIR\orvanta.exe"
  Delete "$INSTDIR\Qt6Core.dll"
  Delete "$INSTDIR\Qt6Gui.dll"
  Delete "$INSTDIR\Qt6Widgets.dll"
  Delete "$INSTDIR\libstdc++-6.dll"
  Delete "$INSTDIR\libgcc_s_seh-1.dll"
  Delete "$INSTDIR\libwinpthread-1.dll"
  Delete "$INSTDIR\platforms\qwindows.dll"
  RMDir "$INSTDIR\platforms"
  Delete "$INSTDIR\styles\qwindowsvistastyle.dll"
  RMDir "$INSTDIR\styles"
  Delete "$INSTDIR\translations\qtbase_ja.qm"
  RMDir "$INSTDIR\translations"
  Delete "$INSTDIR\orvanta_imaging.dll"
  Delete "$INSTDIR\orvanta-imaging-helper.exe"
  Delete "$INSTDIR\libjpeg-62.dll"
  Delete "$INSTDIR\libpng16.dll"
  Delete "$INSTDIR\libwebp.dll"
  Delete "$INSTDIR\libzlib.dll"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
