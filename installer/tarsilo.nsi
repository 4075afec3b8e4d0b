; The installer of Tarsilo. By default per user, without administrator rights (schools lock those
; down): the program in %LOCALAPPDATA%\Programs\Tarsilo, a Start-menu shortcut and an optional
; desktop one, an entry in "Apps & features", and backup files (.pellid) opened by the program.
; /ALLUSERS installs for the whole machine instead, into Program Files, with the shortcuts and the
; association for every user, as a school's deployment runs it (as SYSTEM or an administrator).
; /S installs without a question, /DESKTOP adds the desktop shortcut. The uninstaller removes the
; program and its entries, and on request (unticked; /PROFILES when silent) the browser profiles
; of the windows, never the teacher's data folder nor Documents\Tarsilo. Each run writes what it
; did to %TEMP%\Tarsilo-install.log; its exit code is 0, 3010 when a file in use is replaced at the
; next restart, 740 when a silent /ALLUSERS run lacks administrator rights, or 32 when a running
; copy of this user does not quit and Tarsilo.exe stays in use.
; Made by cmake/windows.cmake with Debian's makensis:
;   makensis -DVERSION=1.0.0 -DVERSION4=1.0.0.0 -DEXE=Tarsilo.exe -DICON=logo.ico -DFINISH=finish.bmp
;            -DOUTFILE=setup.exe tarsilo.nsi
Unicode true
; 64-bit, like the program; also the only kind the test machines' Wine runs.
Target amd64-unicode
RequestExecutionLevel user
ManifestDPIAware true
SetCompressor /SOLID lzma

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh

!define NAME "Tarsilo"
!define MAKER "Arvendel"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Tarsilo"
!define EXT ".pellid"
!define FILE_CLASS "Tarsilo.Backup"
; The program's identity on the taskbar and in jump lists, the same as Tarsilo.exe gives itself.
!define APP_ID "Arvendel.Tarsilo"
; What the program keeps per user beside the data folder: the browser profiles of its windows.
!define PROFILES "$LOCALAPPDATA\Kelvorin"

Name "${NAME}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Tarsilo"
; An upgrade goes where the first install went.
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${NAME} ${VERSION}"

VIProductVersion "${VERSION4}"
VIFileVersion "${VERSION4}"
VIAddVersionKey /LANG=1037 "ProductName" "${NAME}"
VIAddVersionKey /LANG=1037 "CompanyName" "${MAKER}"
VIAddVersionKey /LANG=1037 "FileDescription" "${NAME}: מבחנים להדפסה"
VIAddVersionKey /LANG=1037 "FileVersion" "${VERSION4}"
VIAddVersionKey /LANG=1037 "ProductVersion" "${VERSION4}"
VIAddVersionKey /LANG=1037 "LegalCopyright" "© ${MAKER}"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_WELCOMEFINISHPAGE_BITMAP "${FINISH}"
!define MUI_COMPONENTSPAGE_NODESC
!define MUI_FINISHPAGE_RUN "$INSTDIR\Tarsilo.exe"
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_COMPONENTS
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Hebrew"

Var allUsers
Var log

; One line of the run's log, for the IT that deploys it.
!macro Log text
  FileWrite $log "${text}$\r$\n"
!macroend

; Reads the switches, opens the log and, with /ALLUSERS, turns to the machine's folders and
; registry, which need administrator rights: asked for in a window, or the run ends with 740
; (ERROR_ELEVATION_REQUIRED) when it is silent.
!macro Start un
  StrCpy $allUsers 0
  ${GetParameters} $R0
  FileOpen $log "$TEMP\Tarsilo-install.log" w
  !insertmacro Log "${NAME} ${VERSION} ${un}install: $R0"
!macroend

!macro Elevate
  UserInfo::GetAccountType
  Pop $R3
  ${If} $R3 != "Admin"
    ${If} ${Silent}
      !insertmacro Log "the machine's folders need administrator rights: exit 740"
      FileClose $log
      SetErrorLevel 740
      Quit
    ${EndIf}
    !insertmacro Log "asking for administrator rights"
    FileClose $log
    ExecShell "runas" "$EXEPATH" "$R0"
    Quit
  ${EndIf}
  SetShellVarContext all
!macroend

Function .onInstSuccess
  Call Finish
FunctionEnd

Function .onInstFailed
  !insertmacro Log "failed"
  FileClose $log
FunctionEnd

; Ends the log with the run's exit code: 3010 (ERROR_SUCCESS_REBOOT_REQUIRED) when a file in use
; is replaced only at the next restart, which deployment tools read as done but for a restart.
!macro Finish un
Function ${un}Finish
  ${If} ${RebootFlag}
    !insertmacro Log "files in use are replaced at the next restart: exit 3010"
    SetErrorLevel 3010
  ${Else}
    !insertmacro Log "done: exit 0"
  ${EndIf}
  FileClose $log
FunctionEnd
!macroend
!insertmacro Finish ""
!insertmacro Finish "un."

; Gives the shortcut the program's identity, so that the taskbar groups and pins it with the
; program's own windows and the backup files opened through it, and a pinned shortcut starts
; Tarsilo.exe. Through the shell's own shortcut object and its property store.
Function SetAppID
  Exch $0
  Push $1
  Push $2
  Push $3
  Push $4
  Push $5
  Push $6
  StrCpy $1 0
  StrCpy $2 0
  ; CLSID_ShellLink, IID_IPersistFile, CLSCTX_INPROC_SERVER
  System::Call 'ole32::CoCreateInstance(g "{00021401-0000-0000-C000-000000000046}", p 0, i 1, g "{0000010b-0000-0000-C000-000000000046}", *p .r1) i .r3'
  ${If} $3 == 0
    ; IPersistFile::Load, read and write
    System::Call '$1->5(w r0, i 2) i .r3'
  ${EndIf}
  ${If} $3 == 0
    ; IID_IPropertyStore
    System::Call '$1->0(g "{886d8eeb-8cf2-4446-8d02-cdba1dbdcf99}", *p .r2) i .r3'
  ${EndIf}
  ${If} $3 == 0
    ; PKEY_AppUserModel_ID and a PROPVARIANT of type VT_LPWSTR holding the identity.
    System::Call '*(&g16 "{9F4C2855-9F79-4B39-A8D0-E1D42DE1D5F3}", i 5) p .r4'
    System::Call '*(&w64 "${APP_ID}") p .r5'
    System::Call '*(&i2 31, &i2 0, &i2 0, &i2 0, p r5, p 0) p .r6'
    ; IPropertyStore::SetValue and Commit
    System::Call '$2->6(p r4, p r6) i .r3'
    ${If} $3 == 0
      System::Call '$2->7() i .r3'
    ${EndIf}
    System::Free $4
    System::Free $5
    System::Free $6
  ${EndIf}
  ${If} $3 == 0
    ; IPersistFile::Save into the file it was loaded from
    System::Call '$1->6(p 0, i 1) i .r3'
  ${EndIf}
  ${If} $2 != 0
    System::Call '$2->2()'
  ${EndIf}
  ${If} $1 != 0
    System::Call '$1->2()'
  ${EndIf}
  !insertmacro Log "shortcut $0, identity ${APP_ID}: $3"
  Pop $6
  Pop $5
  Pop $4
  Pop $3
  Pop $2
  Pop $1
  Pop $0
FunctionEnd

; The text shown, and the exit code 32 (ERROR_SHARING_VIOLATION) given, when Tarsilo.exe stays in
; use: the run stops there and never reports success with the old program in place.
!define STILL_OPEN "Tarsilo פתוחה ולא נסגרה. סגרו אותה ונסו שוב."
!macro StillOpen
  !insertmacro Log "Tarsilo.exe is still in use: exit 32"
  MessageBox MB_OK|MB_ICONSTOP|MB_RIGHT|MB_RTLREADING "${STILL_OPEN}" /SD IDOK
  FileClose $log
  SetErrorLevel 32
  Quit
!macroend

; A running copy holds Tarsilo.exe open, so that it cannot be written: only then are this user's
; copies asked to quit, by the new program's /quit run from the installer's own folder (it finds
; copies of every version, on any port, by their port file and their process, and holds no file of
; the program folder), and the file is waited for until it can be written, at most ten seconds.
; The uninstaller runs the installed program's /quit the same way, from a copy of it.
!macro QuitRunning un
Function ${un}QuitRunning
  ${IfNot} ${FileExists} "$INSTDIR\Tarsilo.exe"
    Return
  ${EndIf}
  ClearErrors
  FileOpen $1 "$INSTDIR\Tarsilo.exe" a
  ${IfNot} ${Errors}
    FileClose $1
    Return
  ${EndIf}
  InitPluginsDir
  !ifdef __UNINSTALL__
    CopyFiles /SILENT "$INSTDIR\Tarsilo.exe" "$PLUGINSDIR\Tarsilo.exe"
  !else
    File "/oname=$PLUGINSDIR\Tarsilo.exe" "${EXE}"
  !endif
  ExecWait '"$PLUGINSDIR\Tarsilo.exe" /quit' $2
  !insertmacro Log "asked the running copies to quit: $2"
  StrCpy $0 0
  ${Do}
    ClearErrors
    FileOpen $1 "$INSTDIR\Tarsilo.exe" a
    ${IfNot} ${Errors}
      FileClose $1
      Return
    ${EndIf}
    Sleep 250
    IntOp $0 $0 + 1
  ${LoopUntil} $0 >= 40
  !insertmacro StillOpen
FunctionEnd
!macroend
!insertmacro QuitRunning ""
!insertmacro QuitRunning "un."

; For the whole machine the copies running are other users', which an installer run by another
; account must not end: a file that is free is replaced, one in use is put beside it and replaces
; it at the next restart.
!macro PlaceFile name
  ClearErrors
  File "/oname=${name}" "${EXE}"
  ${If} ${Errors}
    File "/oname=${name}.new" "${EXE}"
    Rename /REBOOTOK "$INSTDIR\${name}.new" "$INSTDIR\${name}"
    !insertmacro Log "${name} is in use: replaced at the next restart"
  ${Else}
    !insertmacro Log "${name} replaced"
  ${EndIf}
!macroend

Section "${NAME}" secProgram
  SectionIn RO
  SetOutPath "$INSTDIR"
  ${If} $allUsers == 1
    SetOverwrite try
    !insertmacro PlaceFile "Tarsilo.exe"
    SetOverwrite on
  ${Else}
    SetShellVarContext current
    Call QuitRunning
    ; A file still in use (a copy started meanwhile) stops the run rather than leave the old one.
    SetOverwrite try
    ClearErrors
    File "/oname=Tarsilo.exe" "${EXE}"
    ${If} ${Errors}
      !insertmacro StillOpen
    ${EndIf}
    SetOverwrite on
  ${EndIf}
  WriteUninstaller "$INSTDIR\uninstall.exe"
  ; Started programs run in the system folder, and so does the shortcut's.
  SetOutPath "$SYSDIR"
  CreateShortcut "$SMPROGRAMS\${NAME}.lnk" "$INSTDIR\Tarsilo.exe" "" "$INSTDIR\Tarsilo.exe" 0
  Push "$SMPROGRAMS\${NAME}.lnk"
  Call SetAppID

  ; SHCTX: the user's registry, or the machine's for /ALLUSERS.
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayName" "${NAME}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\Tarsilo.exe,0"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "Publisher" "${MAKER}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "EstimatedSize" $0

  ; Backup files open in the program, with the program's icon and, in the jump list, under its
  ; identity.
  WriteRegStr SHCTX "Software\Classes\${EXT}" "" "${FILE_CLASS}"
  WriteRegStr SHCTX "Software\Classes\${FILE_CLASS}" "" "גיבוי מבחנים"
  WriteRegStr SHCTX "Software\Classes\${FILE_CLASS}" "AppUserModelID" "${APP_ID}"
  WriteRegStr SHCTX "Software\Classes\${FILE_CLASS}\DefaultIcon" "" "$INSTDIR\Tarsilo.exe,0"
  WriteRegStr SHCTX "Software\Classes\${FILE_CLASS}\shell\open\command" "" '"$INSTDIR\Tarsilo.exe" "%1"'
  ; SHCNE_ASSOCCHANGED: Explorer shows the new icon without a restart.
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
SectionEnd

Section /o "קיצור דרך בשולחן העבודה" secDesktop
  SetOutPath "$SYSDIR"
  CreateShortcut "$DESKTOP\${NAME}.lnk" "$INSTDIR\Tarsilo.exe" "" "$INSTDIR\Tarsilo.exe" 0
  Push "$DESKTOP\${NAME}.lnk"
  Call SetAppID
SectionEnd

Function un.onUninstSuccess
  Call un.Finish
FunctionEnd

Function un.onUninstFailed
  !insertmacro Log "failed"
  FileClose $log
FunctionEnd

Section "un.${NAME}" unSecProgram
  SectionIn RO
  ${If} $allUsers == 1
    ; Other users' copies keep running: their file goes at the next restart.
    Delete /REBOOTOK "$INSTDIR\Tarsilo.exe"
  ${Else}
    SetShellVarContext current
    Call un.QuitRunning
    ClearErrors
    Delete "$INSTDIR\Tarsilo.exe"
    ${If} ${Errors}
      !insertmacro StillOpen
    ${EndIf}
  ${EndIf}
  Delete "$INSTDIR\uninstall.exe"
  ; Only when empty: whatever else the teacher put in the folder stays.
  RMDir /REBOOTOK "$INSTDIR"
  Delete "$SMPROGRAMS\${NAME}.lnk"
  Delete "$DESKTOP\${NAME}.lnk"
  ; The extension only while it still names us: another program may have taken it since.
  ReadRegStr $0 SHCTX "Software\Classes\${EXT}" ""
  ${If} $0 == "${FILE_CLASS}"
    DeleteRegKey SHCTX "Software\Classes\${EXT}"
  ${EndIf}
  DeleteRegKey SHCTX "Software\Classes\${FILE_CLASS}"
  DeleteRegKey SHCTX "${UNINSTALL_KEY}"
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
  ; Never touched: the data folder (%APPDATA%\Kelvorin) and Documents\Tarsilo.
SectionEnd

; The browser profiles of the windows and of PDF making, this account's: made anew when the
; program next opens a window. The data folder and Documents\Tarsilo are elsewhere and stay.
Section /o "un.מחיקת נתוני הדפדפן של Tarsilo (המבחנים נשמרים)" unSecProfiles
  SetShellVarContext current
  RMDir /r "${PROFILES}\window"
  RMDir /r "${PROFILES}\print"
  ; A port file left by a copy that did not end in order goes too: it names no copy.
  Delete "${PROFILES}\port"
  RMDir "${PROFILES}"
  !insertmacro Log "browser profiles removed from ${PROFILES}"
SectionEnd

; Last: the switches select sections by the names those define.
Function .onInit
  !insertmacro Start ""
  ClearErrors
  ${GetOptions} $R0 "/DESKTOP" $R1
  ${IfNot} ${Errors}
    SectionSetFlags ${secDesktop} ${SF_SELECTED}
  ${EndIf}
  ClearErrors
  ${GetOptions} $R0 "/ALLUSERS" $R1
  ${IfNot} ${Errors}
    StrCpy $allUsers 1
    ; The user's own folders, read before the machine's take their names.
    StrCpy $R2 "$LOCALAPPDATA\Programs\Tarsilo"
    ReadRegStr $R1 HKCU "${UNINSTALL_KEY}" "InstallLocation"
    !insertmacro Elevate
    ; An upgrade goes where the first install went; a folder named with /D= is kept.
    ${If} $INSTDIR == $R2
    ${OrIf} $INSTDIR == $R1
      ReadRegStr $R1 HKLM "${UNINSTALL_KEY}" "InstallLocation"
      StrCpy $INSTDIR "$PROGRAMFILES64\Tarsilo"
      ${If} $R1 != ""
        StrCpy $INSTDIR $R1
      ${EndIf}
    ${EndIf}
  ${EndIf}
  !insertmacro Log "into $INSTDIR, all users: $allUsers"
FunctionEnd

Function un.onInit
  !insertmacro Start "un"
  ClearErrors
  ${GetOptions} $R0 "/PROFILES" $R1
  ${IfNot} ${Errors}
    SectionSetFlags ${unSecProfiles} ${SF_SELECTED}
  ${EndIf}
  ; Installed for the whole machine when the machine's entry names this folder.
  ReadRegStr $R1 HKLM "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $R1 == $INSTDIR
    StrCpy $allUsers 1
    !insertmacro Elevate
  ${EndIf}
  !insertmacro Log "from $INSTDIR, all users: $allUsers"
FunctionEnd
