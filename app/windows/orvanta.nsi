; The Windows installer, built by Debian's makensis with the Windows program
; (app/windows/windows_program.cmake), for one user or for all: "このユーザーのみ"
; into %LOCALAPPDATA%\Programs\Orvanta with the user's own Start menu entry and
; uninstall entry (HKCU), never asking for administrator rights; or
; "すべてのユーザー" into Program Files\Orvanta (HKLM, the common Start menu),
; for which it starts itself again with them (one UAC prompt). Either way a
; Start menu entry with the icon, an entry in "Apps & features" whose
; uninstaller removes everything, and the photo reduction as a component of
; its own that can be left out, as the two Debian packages split it.
; Installing over, or removing, an Orvanta that is running asks to close it
; and, should it stay open, changes nothing.
;
; Silent, for deployment:  Orvanta-VERSION-setup.exe /S [/CurrentUser|/AllUsers] [/NOIMAGING] [/D=FOLDER]
;                          "INSTALLED FOLDER\uninstall.exe" /S
; A silent install or removal that finds Orvanta running ends with exit code 3;
; an install for all users over Orvanta's MSI (which it leaves to msiexec)
; with exit code 4. The copy started with administrator rights hands its exit
; code back. Without /D, an install goes where the earlier one of its kind is.
;
; Defined by the build: VERSION (major.minor.patch), STAGE (the program
; folder), OUTFILE; SIGN, when given, a command that signs the file named by
; %1 in place (the uninstaller is signed before it is packed, the installer
; once written).
; A 64-bit installer, for the 64-bit program (and for Wine without 32-bit
; support, where the tests run it).
Target amd64-unicode
SetCompressor /SOLID lzma
ManifestDPIAware true
ManifestSupportedOS all
; Started as the user it is: elevated only when the user picks "すべてのユーザー"
; (a relaunch), never for an install or removal of this user's own.
RequestExecutionLevel user

!ifdef SIGN
  ; A signing that fails fails the build.
  !uninstfinalize '${SIGN} "%1"' = 0
  !finalize '${SIGN} "%1"' = 0
!endif
; The signed copies of the plugins, found before Debian's own.
!ifdef PLUGINS
  !addplugindir /amd64-unicode "${PLUGINS}"
!endif

!include "MUI2.nsh"
!include "nsDialogs.nsh"
!include "FileFunc.nsh"
!include "LogicLib.nsh"
!include "Sections.nsh"

!define PRODUCT "Orvanta ファイル一括コピー"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Orvanta"
; Written by the MSI's program component: Orvanta installed by the MSI.
!define MSI_KEY "Software\Orvanta"
!define EXIT_RUNNING 3
!define EXIT_MSI_INSTALLED 4

Name "${PRODUCT}"
OutFile "${OUTFILE}"
BrandingText "Orvanta ${VERSION}"
VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=1041 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1041 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1041 "FileDescription" "${PRODUCT} のセットアップ"
VIAddVersionKey /LANG=1041 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1041 "CompanyName" "The Orvanta developers"
VIAddVersionKey /LANG=1041 "LegalCopyright" "The Orvanta developers"

Var AllUsers       ; 1 for all users, 0 for this user alone
Var ModeGiven      ; 1 when the command line named the mode
Var Elevated       ; 1 when running with administrator rights
Var RadioUser
Var RadioAll

!define MUI_ICON "${STAGE}/orvanta.ico"
!define MUI_UNICON "${STAGE}/orvanta.ico"
!define MUI_COMPONENTSPAGE_NODESC
Page custom ModePage ModePageLeave
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Japanese"

; Whether this process has administrator rights: a member of the
; administrators whose rights UAC has not yet granted counts as a user.
!macro FIND_RIGHTS
  UserInfo::GetAccountType
  Pop $0
  ${If} $0 == "Admin"
    StrCpy $Elevated 1
  ${Else}
    StrCpy $Elevated 0
  ${EndIf}
!macroend

; Starts PROGRAM again with administrator rights (UAC) and the arguments,
; waits for it, and ends with its exit code (a declined prompt: 1223,
; ERROR_CANCELLED). The program is started from a copy in this user's Temp
; folder: an administrator's session has drive letters of its own, and an
; installer on a mapped drive (S:) would not be found there.
!macro RELAUNCH_ELEVATED PROGRAM ARGUMENTS
  InitPluginsDir
  CopyFiles /SILENT "${PROGRAM}" "$PLUGINSDIR\elevated.exe"
  ; SHELLEXECUTEINFOW, 64-bit: SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC |
  ; SEE_MASK_FLAG_NO_UI; its process handle at offset 104.
  System::Call '*(i 112, i 0x540, p $HWNDPARENT, w "runas", w "$PLUGINSDIR\elevated.exe", w "${ARGUMENTS}", p 0, i 1, i 0, p 0, p 0, p 0, p 0, i 0, i 0, p 0, p 0) p .r8'
  System::Call 'shell32::ShellExecuteExW(p r8) i .r9'
  ${If} $9 == 0
    System::Call 'kernel32::GetLastError() i .r9'
    System::Free $8
    SetErrorLevel $9
    Quit
  ${EndIf}
  System::Call '*$8(i, i, p, p, p, p, p, i, i, p, p, p, p, i, i, p, p .r7)'
  System::Free $8
  System::Call 'kernel32::WaitForSingleObject(p r7, i -1)'
  System::Call 'kernel32::GetExitCodeProcess(p r7, *i .r9)'
  System::Call 'kernel32::CloseHandle(p r7)'
  SetErrorLevel $9
  Quit
!macroend

; An install for all users over Orvanta's MSI would share its folder:
; removing either would take the other's files. Left to msiexec.
!macro REFUSE_OVER_MSI
  ${If} $AllUsers == 1
    SetRegView 64
    ReadRegStr $0 HKLM "${MSI_KEY}" "InstalledByMsi"
    ${If} $0 != ""
      ${IfNot} ${Silent}
        MessageBox MB_OK|MB_ICONSTOP "Orvanta は、すべてのユーザー向けに MSI（Orvanta-$0.msi）でインストールされています。$\r$\n更新や削除は msiexec、または「アプリと機能」で行ってください。"
      ${EndIf}
      SetErrorLevel ${EXIT_MSI_INSTALLED}
      Quit
    ${EndIf}
  ${EndIf}
!macroend

; Asks to close a running Orvanta (the program, or its helpers, which end
; with it) and tries again; should it stay open, ends changing nothing.
!macro WAIT_UNTIL_CLOSED
  ${Do}
    ClearErrors
    ${IfNot} ${FileExists} "$INSTDIR\orvanta.exe"
    ${AndIfNot} ${FileExists} "$INSTDIR\orvanta-imaging-helper.exe"
      ${Break}
    ${EndIf}
    ; A running program's file cannot be opened for writing.
    StrCpy $1 0
    ${If} ${FileExists} "$INSTDIR\orvanta.exe"
      FileOpen $0 "$INSTDIR\orvanta.exe" a
      ${If} ${Errors}
        StrCpy $1 1
      ${Else}
        FileClose $0
      ${EndIf}
    ${EndIf}
    ClearErrors
    ${If} ${FileExists} "$INSTDIR\orvanta-imaging-helper.exe"
      FileOpen $0 "$INSTDIR\orvanta-imaging-helper.exe" a
      ${If} ${Errors}
        StrCpy $1 1
      ${Else}
        FileClose $0
      ${EndIf}
    ${EndIf}
    ${If} $1 == 0
      ${Break}
    ${EndIf}
    ${IfNot} ${Silent}
    ${AndIf} ${Cmd} `MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "Orvanta が起動しています。$\r$\nOrvanta を終了してから「再試行」を押してください。$\r$\n「キャンセル」を押すと、何も変更せずに終了します。" IDRETRY`
      ${Continue}
    ${EndIf}
    SetErrorLevel ${EXIT_RUNNING}
    Quit
  ${Loop}
!macroend

; The folder, unless /D named one: where the earlier install of this kind
; is, as its uninstall entry names it, else the usual one.
Function SetMode
  ${If} $AllUsers == 1
    SetShellVarContext all
    ${If} $INSTDIR == ""
      ReadRegStr $INSTDIR HKLM "${UNINSTALL_KEY}" "InstallLocation"
    ${EndIf}
    ${If} $INSTDIR == ""
      StrCpy $INSTDIR "$PROGRAMFILES64\Orvanta"
    ${EndIf}
  ${Else}
    SetShellVarContext current
    ${If} $INSTDIR == ""
      ReadRegStr $INSTDIR HKCU "${UNINSTALL_KEY}" "InstallLocation"
    ${EndIf}
    ${If} $INSTDIR == ""
      StrCpy $INSTDIR "$LOCALAPPDATA\Programs\Orvanta"
    ${EndIf}
  ${EndIf}
FunctionEnd


Function ModePage
  ${If} $ModeGiven == 1
    Abort
  ${EndIf}
  !insertmacro MUI_HEADER_TEXT "インストールの対象" "Orvanta を使うユーザーを選んでください。"
  nsDialogs::Create 1018
  Pop $0
  ${NSD_CreateRadioButton} 0 20u 100% 14u "このユーザーのみ（管理者の権限は要りません）"
  Pop $RadioUser
  ${NSD_CreateRadioButton} 0 44u 100% 14u "すべてのユーザー（管理者の権限が要ります）"
  Pop $RadioAll
  ${If} $AllUsers == 1
    ${NSD_Check} $RadioAll
  ${Else}
    ${NSD_Check} $RadioUser
  ${EndIf}
  nsDialogs::Show
FunctionEnd

Function ModePageLeave
  ${NSD_GetState} $RadioAll $0
  ${If} $0 == ${BST_CHECKED}
    ${If} $Elevated == 0
      HideWindow
      ${GetParameters} $1
      !insertmacro RELAUNCH_ELEVATED "$EXEPATH" "$1 /AllUsers"
    ${EndIf}
    StrCpy $AllUsers 1
  ${Else}
    StrCpy $AllUsers 0
  ${EndIf}
  StrCpy $INSTDIR ""
  Call SetMode
  !insertmacro REFUSE_OVER_MSI
FunctionEnd

; Before anything is written: an Orvanta running where it goes is closed.
Section "-closed"
  !insertmacro WAIT_UNTIL_CLOSED
SectionEnd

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
  ; SHCTX: HKLM for all users, HKCU for this user alone. The uninstaller
  ; is told which by its command line.
  ${If} $AllUsers == 1
    StrCpy $0 "/AllUsers"
  ${Else}
    StrCpy $0 "/CurrentUser"
  ${EndIf}
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\orvanta.exe"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "Publisher" "The Orvanta developers"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe" $0'
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S $0'
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

!macro DELETE_IMAGING_FILES
  Delete "$INSTDIR\orvanta_imaging.dll"
  Delete "$INSTDIR\orvanta-imaging-helper.exe"
  Delete "$INSTDIR\libjpeg-62.dll"
  Delete "$INSTDIR\libpng16.dll"
  Delete "$INSTDIR\libwebp.dll"
  Delete "$INSTDIR\libwebpdemux.dll"
  Delete "$INSTDIR\libzlib.dll"
!macroend

Section "画像縮小" SecImaging
  SetOutPath "$INSTDIR"
  File "${STAGE}/orvanta_imaging.dll"
  File "${STAGE}/orvanta-imaging-helper.exe"
  File "${STAGE}/libjpeg-62.dll"
  File "${STAGE}/libpng16.dll"
  File "${STAGE}/libwebp.dll"
  File "${STAGE}/libwebpdemux.dll"
  File "${STAGE}/libzlib.dll"
SectionEnd

; Installed over an install that had it, without the reduction: its files go.
Section "-imaging left out"
  ${IfNot} ${SectionIsSelected} ${SecImaging}
    !insertmacro DELETE_IMAGING_FILES
  ${EndIf}
SectionEnd

; The size "Apps & features" shows, of what was installed.
Section "-size"
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Function .onInit
  SetRegView 64
  !insertmacro FIND_RIGHTS
  ${GetParameters} $R0
  StrCpy $ModeGiven 1
  ClearErrors
  ${GetOptions} $R0 "/AllUsers" $1
  ${IfNot} ${Errors}
    StrCpy $AllUsers 1
  ${Else}
    ClearErrors
    ${GetOptions} $R0 "/CurrentUser" $1
    ${IfNot} ${Errors}
      StrCpy $AllUsers 0
    ${Else}
      ; Unnamed: all users where the rights are there already, else this user.
      StrCpy $ModeGiven 0
      StrCpy $AllUsers $Elevated
    ${EndIf}
  ${EndIf}
  ; A silent install for all users without the rights asks for them.
  ${If} ${Silent}
  ${AndIf} $AllUsers == 1
  ${AndIf} $Elevated == 0
    !insertmacro RELAUNCH_ELEVATED "$EXEPATH" "$R0"
  ${EndIf}
  Call SetMode
  !insertmacro REFUSE_OVER_MSI
  ; /NOIMAGING leaves the photo reduction out.
  ClearErrors
  ${GetOptions} $R0 "/NOIMAGING" $1
  ${IfNot} ${Errors}
    !insertmacro UnselectSection ${SecImaging}
  ${EndIf}
FunctionEnd

; The uninstaller removes the install it stands in, of the kind its entry's
; command line names (/CurrentUser or /AllUsers, as the installer wrote
; it); started without either (from its folder), this user's when the
; user's own entry names its folder, otherwise the one for all users. For
; that, it starts itself again with administrator rights where it has none.
Function un.onInit
  SetRegView 64
  !insertmacro FIND_RIGHTS
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/CurrentUser" $1
  ${If} ${Errors}
    ClearErrors
    ${GetOptions} $R0 "/AllUsers" $1
    ${If} ${Errors}
      ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "InstallLocation"
      ${If} $0 == $INSTDIR
        StrCpy $AllUsers 0
      ${Else}
        StrCpy $AllUsers 1
      ${EndIf}
    ${Else}
      StrCpy $AllUsers 1
    ${EndIf}
  ${Else}
    StrCpy $AllUsers 0
  ${EndIf}
  ${If} $AllUsers == 0
    SetShellVarContext current
  ${Else}
    ${If} $Elevated == 0
      StrCpy $1 ""
      ${If} ${Silent}
        StrCpy $1 "/S"
      ${EndIf}
      ; _?= (last, unquoted) tells the copy which install it removes.
      !insertmacro RELAUNCH_ELEVATED "$INSTDIR\uninstall.exe" "$1 /AllUsers _?=$INSTDIR"
    ${EndIf}
    SetShellVarContext all
  ${EndIf}
FunctionEnd

Section "Uninstall"
  !insertmacro WAIT_UNTIL_CLOSED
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
  !insertmacro DELETE_IMAGING_FILES
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  DeleteRegKey SHCTX "${UNINSTALL_KEY}"
SectionEnd
