; The Windows installer, built by Debian's makensis with the Windows program
; (app/windows/windows_program.cmake), for one user or for all: "このユーザーのみ"
; into %LOCALAPPDATA%\Programs\Orvanta with the user's own Start menu entry and
; uninstall entry (HKCU), asking for no administrator rights, the default
; for a user who is not an administrator; or "すべてのユーザー" into Program
; Files\Orvanta (HKLM, the common Start menu), the default for an
; administrator. Either way a Start menu entry with the icon, an entry in
; "Apps & features" whose uninstaller removes everything, and the photo
; reduction as a component of its own that can be left out, as the two
; Debian packages split it.
;
; Silent, for deployment:  Orvanta-VERSION-setup.exe /S [/CurrentUser|/AllUsers] [/NOIMAGING] [/D=FOLDER]
;                          "INSTALLED FOLDER\uninstall.exe" /S
;
; Defined by the build: VERSION, STAGE (the program folder), OUTFILE.
; A 64-bit installer, for the 64-bit program (and for Wine without 32-bit
; support, where the tests run it).
Target amd64-unicode
SetCompressor /SOLID lzma
ManifestDPIAware true

; Rights as the user has them: an administrator is asked once (UAC), anyone
; else installs for themselves without being asked.
!define MULTIUSER_EXECUTIONLEVEL Highest
!define MULTIUSER_MUI
!define MULTIUSER_INSTALLMODE_COMMANDLINE
!define MULTIUSER_INSTALLMODE_INSTDIR "Orvanta"
!define MULTIUSER_USE_PROGRAMFILES64
!define MULTIUSER_INSTALLMODEPAGE_TEXT_ALLUSERS "すべてのユーザー"
!define MULTIUSER_INSTALLMODEPAGE_TEXT_CURRENTUSER "このユーザーのみ"
!include "MultiUser.nsh"

!include "MUI2.nsh"
!include "FileFunc.nsh"
!include "LogicLib.nsh"

!define PRODUCT "Orvanta ファイル一括コピー"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Orvanta"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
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
!insertmacro MULTIUSER_PAGE_INSTALLMODE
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
  ; SHCTX: HKLM for all users, HKCU for this user alone.
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\orvanta.exe"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "Publisher" "The Orvanta developers"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe" /$MultiUser.InstallMode'
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S /$MultiUser.InstallMode'
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoRepair" 1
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
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Function .onInit
  SetRegView 64
  !insertmacro MULTIUSER_INIT
  ; /NOIMAGING leaves the photo reduction out.
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/NOIMAGING" $1
  ${IfNot} ${Errors}
    SectionSetFlags ${SecImaging} 0
  ${EndIf}
FunctionEnd

; The uninstaller removes the install it stands in: this user's when the
; user's own entry names its folder, otherwise the one for all users.
Function un.onInit
  SetRegView 64
  ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $0 == $INSTDIR
    Call un.MultiUser.InstallMode.CurrentUser
  ${Else}
    !insertmacro MULTIUSER_UNINIT
  ${EndIf}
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
  DeleteRegKey SHCTX "${UNINSTALL_KEY}"
SectionEnd
