; The per-user installer of Tarsilo: no administrator rights (schools lock those down), the program
; in %LOCALAPPDATA%\Programs\Tarsilo, a Start-menu shortcut and an optional desktop one, an entry
; in "Apps & features", and backup files (.pellid) opened by the program. The uninstaller removes
; the program and its entries, never the teacher's data folder nor Documents\Tarsilo. /S installs
; and uninstalls without a question, for school IT.
; Made by cmake/windows.cmake with Debian's makensis:
;   makensis -DVERSION=1.0.0 -DVERSION4=1.0.0.0 -DEXE=Tarsilo.exe -DICON=logo.ico -DOUTFILE=setup.exe tarsilo.nsi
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
VIAddVersionKey /LANG=1037 "FileDescription" "${NAME} ${VERSION}"
VIAddVersionKey /LANG=1037 "FileVersion" "${VERSION4}"
VIAddVersionKey /LANG=1037 "ProductVersion" "${VERSION4}"
VIAddVersionKey /LANG=1037 "LegalCopyright" "${MAKER}"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_COMPONENTSPAGE_NODESC
!define MUI_FINISHPAGE_RUN "$INSTDIR\Tarsilo.exe"
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Hebrew"

; A running copy holds Tarsilo.exe open, so that it cannot be written: only then is it asked to
; quit (the program's /quit opens nothing and ends a running copy through its own guarded
; hand-over), and its file is waited for until it can be written, at most ten seconds.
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
  ExecWait '"$INSTDIR\Tarsilo.exe" /quit'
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
FunctionEnd
!macroend
!insertmacro QuitRunning ""
!insertmacro QuitRunning "un."

Section "${NAME}" secProgram
  SectionIn RO
  SetShellVarContext current
  Call QuitRunning
  SetOutPath "$INSTDIR"
  File "/oname=Tarsilo.exe" "${EXE}"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  ; Started programs run in the system folder, and so does the shortcut's.
  SetOutPath "$SYSDIR"
  CreateShortcut "$SMPROGRAMS\${NAME}.lnk" "$INSTDIR\Tarsilo.exe" "" "$INSTDIR\Tarsilo.exe" 0

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${NAME}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\Tarsilo.exe,0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${MAKER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0

  ; Backup files open in the program, for this user only, with the program's icon.
  WriteRegStr HKCU "Software\Classes\${EXT}" "" "${FILE_CLASS}"
  WriteRegStr HKCU "Software\Classes\${FILE_CLASS}" "" "גיבוי מבחנים"
  WriteRegStr HKCU "Software\Classes\${FILE_CLASS}\DefaultIcon" "" "$INSTDIR\Tarsilo.exe,0"
  WriteRegStr HKCU "Software\Classes\${FILE_CLASS}\shell\open\command" "" '"$INSTDIR\Tarsilo.exe" "%1"'
  ; SHCNE_ASSOCCHANGED: Explorer shows the new icon without a restart.
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
SectionEnd

Section /o "קיצור דרך בשולחן העבודה" secDesktop
  SetShellVarContext current
  SetOutPath "$SYSDIR"
  CreateShortcut "$DESKTOP\${NAME}.lnk" "$INSTDIR\Tarsilo.exe" "" "$INSTDIR\Tarsilo.exe" 0
SectionEnd

Section "Uninstall"
  SetShellVarContext current
  Call un.QuitRunning
  Delete "$INSTDIR\Tarsilo.exe"
  Delete "$INSTDIR\uninstall.exe"
  ; Only when empty: whatever else the teacher put in the folder stays.
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\${NAME}.lnk"
  Delete "$DESKTOP\${NAME}.lnk"
  ; The extension only while it still names us: another program may have taken it since.
  ReadRegStr $0 HKCU "Software\Classes\${EXT}" ""
  ${If} $0 == "${FILE_CLASS}"
    DeleteRegKey HKCU "Software\Classes\${EXT}"
  ${EndIf}
  DeleteRegKey HKCU "Software\Classes\${FILE_CLASS}"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
  ; Never touched: the data folder (%APPDATA%\Kelvorin) and Documents\Tarsilo.
SectionEnd
